# nlohmann_json for the cross build: the target comes from LocalPlayerWindows.cmake.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "the host's nlohmann_json headers were not found")
endif()

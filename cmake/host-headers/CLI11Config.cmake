# CLI11 for the cross build: the target comes from LocalPlayerWindows.cmake.
if(NOT TARGET CLI11::CLI11)
  set(CLI11_FOUND FALSE)
  set(CLI11_NOT_FOUND_MESSAGE "the host's CLI11 headers were not found")
endif()

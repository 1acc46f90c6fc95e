# Windows builds: DLL names without prefix. Cross builds also run their tests
# under Wine and build GoogleTest from source with the cross compiler.

# LocalPlayer.dll and ZeloDecoder.dll, as hosts expect them; the import
# libraries keep their lib prefix (libLocalPlayer.dll.a).
set(CMAKE_SHARED_LIBRARY_PREFIX "")

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(LOCALPLAYER_WINE wine)
  if(NOT LOCALPLAYER_WINE)
    message(WARNING "wine not found: the Windows tests cannot run here")
  endif()
  set(LOCALPLAYER_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  # Wine maps the host's root to drive Z:.
  set(LOCALPLAYER_WINEPATH "Z:${PROJECT_BINARY_DIR}/lib;Z:${PROJECT_BINARY_DIR}/decoder")
  string(REPLACE "/" "\\" LOCALPLAYER_WINEPATH "${LOCALPLAYER_WINEPATH}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh)
endif()

# Listing the tests of an executable needs Wine, which the test run has set
# up; at build time it may not be ready yet.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

if(LOCALPLAYER_BUILD_TESTS)
  set(LOCALPLAYER_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources for the cross build (Debian package googletest)")
  if(NOT EXISTS ${LOCALPLAYER_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${LOCALPLAYER_GOOGLETEST_SOURCE}; "
      "install Debian's googletest or set LOCALPLAYER_GOOGLETEST_SOURCE")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest stays out of our install tree")
  set(BUILD_GMOCK ON CACHE BOOL "GoogleMock for the tests")
  add_subdirectory(${LOCALPLAYER_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest
    EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  file(STRINGS ${LOCALPLAYER_GOOGLETEST_SOURCE}/CMakeLists.txt LOCALPLAYER_GTEST_VERSION
    REGEX "GOOGLETEST_VERSION [0-9.]+")
  string(REGEX MATCH "[0-9.]+" LOCALPLAYER_GTEST_VERSION "${LOCALPLAYER_GTEST_VERSION}")
  set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/gtest-cross CACHE PATH
    "GoogleTest package of the cross build" FORCE)
endif()

# The command-line player's libraries are headers only, the same for every
# target: the host's copies serve, with nothing else of /usr/include on the path.
if(LOCALPLAYER_BUILD_TOOLS)
  set(LOCALPLAYER_HOST_HEADERS ${PROJECT_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${LOCALPLAYER_HOST_HEADERS})
  foreach(package_and_dir CLI11:CLI nlohmann_json:nlohmann)
    string(REPLACE ":" ";" package_and_dir ${package_and_dir})
    list(GET package_and_dir 0 package)
    list(GET package_and_dir 1 header_dir)
    if(EXISTS /usr/include/${header_dir} AND NOT TARGET ${package}::${package})
      file(CREATE_LINK /usr/include/${header_dir} ${LOCALPLAYER_HOST_HEADERS}/${header_dir}
        SYMBOLIC)
      add_library(${package}::${package} INTERFACE IMPORTED GLOBAL)
      set_target_properties(${package}::${package} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${LOCALPLAYER_HOST_HEADERS})
    endif()
    set(${package}_DIR ${CMAKE_CURRENT_LIST_DIR}/host-headers CACHE PATH
      "${package} package of the cross build" FORCE)
  endforeach()
endif()

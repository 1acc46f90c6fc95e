# cmake --install: the public headers (the C++ class, the C interface and the
# media library's C interface),
# LocalPlayer and our ZeloDecoder (on Windows the DLLs in bin/ and the import
# libraries in lib/, LocalPlayer.lib among them), a CMake package
# (find_package(LocalPlayer) gives LocalPlayer::LocalPlayer) and localplayer.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LOCALPLAYER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LocalPlayer)

# The player finds the decoder library beside itself once installed.
if(NOT WIN32)
  set_target_properties(LocalPlayer PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS LocalPlayer ZeloDecoder EXPORT LocalPlayerTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/LocalPlayerInterface.h
  ${PROJECT_SOURCE_DIR}/include/localplayer.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The media library's C interface (pictures, contact sheets), where it is
# built: beside the player, which it finds as the player finds the decoder.
if(TARGET localplayer_media_c)
  set_target_properties(localplayer_media_c PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS localplayer_media_c LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/localplayer_media.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
if(LOCALPLAYER_MSVC_IMPORT_LIBRARY)
  install(FILES ${LOCALPLAYER_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT LocalPlayerTargets NAMESPACE LocalPlayer::
  DESTINATION ${LOCALPLAYER_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/LocalPlayerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LocalPlayerConfig.cmake
  INSTALL_DESTINATION ${LOCALPLAYER_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LocalPlayerConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LocalPlayerConfig.cmake
  ${PROJECT_BINARY_DIR}/LocalPlayerConfigVersion.cmake
  DESTINATION ${LOCALPLAYER_CMAKE_DIR})

# On Windows the import library by its path: -lLocalPlayer would not find it
# when a host links its runtime with -static.
if(WIN32)
  set(LOCALPLAYER_PC_LIBS
    "\${libdir}/${CMAKE_IMPORT_LIBRARY_PREFIX}LocalPlayer${CMAKE_IMPORT_LIBRARY_SUFFIX}")
else()
  set(LOCALPLAYER_PC_LIBS "-L\${libdir} -lLocalPlayer")
endif()
# Relative to the .pc file, so the installed tree can move.
file(RELATIVE_PATH LOCALPLAYER_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" LOCALPLAYER_PC_TO_PREFIX "${LOCALPLAYER_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/localplayer.pc.in ${PROJECT_BINARY_DIR}/localplayer.pc
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/localplayer.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# FFmpeg's DLLs beside ZeloDecoder.dll, where a user may replace them, as the
# LGPL asks, with FFmpeg's licence and how they were built.
if(WIN32 AND LOCALPLAYER_DECODER_FFMPEG)
  install(FILES ${LOCALPLAYER_FFMPEG_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(license ${LOCALPLAYER_FFMPEG_LICENSES})
    get_filename_component(name ${license} NAME)
    install(FILES ${license} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME FFmpeg-${name})
  endforeach()
endif()

# FFmpeg for the cross compiler: the DLLs that the Windows decoder library
# decodes with. LOCALPLAYER_FFMPEG_ROOT names an FFmpeg of one's own (a prefix
# with include/, lib/*.dll.a and bin/*.dll, as FFmpeg's make install leaves
# it); left empty, scripts/build-ffmpeg-windows.sh builds Debian's FFmpeg
# source package once into a cache outside the build tree and that serves.
set(LOCALPLAYER_FFMPEG_ROOT "" CACHE PATH
  "FFmpeg built for the cross compiler; empty builds Debian's into the cache")
if(LOCALPLAYER_FFMPEG_ROOT)
  set(_ffmpeg_root ${LOCALPLAYER_FFMPEG_ROOT})
else()
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-ffmpeg-windows.sh
    OUTPUT_VARIABLE _ffmpeg_root OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _ffmpeg_status)
  if(NOT _ffmpeg_status EQUAL 0)
    message(FATAL_ERROR "Building FFmpeg for the cross compiler failed; "
      "set LOCALPLAYER_FFMPEG_ROOT to one of your own or LOCALPLAYER_DECODER=standin")
  endif()
endif()
message(STATUS "FFmpeg for the cross compiler: ${_ffmpeg_root}")

# The DLLs that ship beside ZeloDecoder.dll, and FFmpeg's licence texts.
set(LOCALPLAYER_FFMPEG_DLLS)
foreach(lib avutil avcodec swscale swresample avformat)
  file(GLOB _dll ${_ffmpeg_root}/bin/${lib}-[0-9]*.dll)
  find_file(_implib_${lib} NAMES lib${lib}.dll.a PATHS ${_ffmpeg_root}/lib
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _dll OR NOT _implib_${lib})
    message(FATAL_ERROR "${_ffmpeg_root} has no ${lib} DLL with its import library")
  endif()
  add_library(LocalPlayer::ffmpeg_${lib} SHARED IMPORTED)
  set_target_properties(LocalPlayer::ffmpeg_${lib} PROPERTIES
    IMPORTED_LOCATION ${_dll} IMPORTED_IMPLIB ${_implib_${lib}}
    INTERFACE_INCLUDE_DIRECTORIES ${_ffmpeg_root}/include)
  list(APPEND LOCALPLAYER_FFMPEG_DLLS ${_dll})
  unset(_implib_${lib} CACHE)
endforeach()
file(GLOB LOCALPLAYER_FFMPEG_LICENSES ${_ffmpeg_root}/share/licenses/ffmpeg/*
  ${_ffmpeg_root}/share/doc/ffmpeg/COPYING*)

# The names the targets of the Linux build link, so that both builds read alike.
add_library(PkgConfig::LIBAV INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBAV INTERFACE
  LocalPlayer::ffmpeg_avcodec LocalPlayer::ffmpeg_avutil LocalPlayer::ffmpeg_swscale)
add_library(PkgConfig::LIBSWRESAMPLE INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBSWRESAMPLE INTERFACE LocalPlayer::ffmpeg_swresample)
add_library(PkgConfig::LIBAVFORMAT INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBAVFORMAT INTERFACE LocalPlayer::ffmpeg_avformat)

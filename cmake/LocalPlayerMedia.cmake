# The media libraries behind the decoding decoder library, the sample
# recordings with real video and the tools that show, sound and export.
# The player library itself never links them. On Windows the decoder library
# decodes with FFmpeg built for the cross compiler (LocalPlayerWindowsFfmpeg);
# the tools and test fixtures there still do without media libraries.
set(LOCALPLAYER_DECODER ffmpeg CACHE STRING
  "Our decoder library: ffmpeg (decodes, shows and sounds) or standin (paces frames only)")
set_property(CACHE LOCALPLAYER_DECODER PROPERTY STRINGS ffmpeg standin)

set(LOCALPLAYER_HAVE_MEDIA OFF)
set(LOCALPLAYER_DECODER_FFMPEG OFF)
if(LOCALPLAYER_DECODER STREQUAL "ffmpeg" AND WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/LocalPlayerWindowsFfmpeg.cmake)
  set(LOCALPLAYER_DECODER_FFMPEG ON)
elseif(LOCALPLAYER_DECODER STREQUAL "ffmpeg")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
  pkg_check_modules(LIBAVFORMAT REQUIRED IMPORTED_TARGET libavformat)
  pkg_check_modules(LIBSWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  find_package(X11 REQUIRED)
  set(LOCALPLAYER_HAVE_MEDIA ON)
  set(LOCALPLAYER_DECODER_FFMPEG ON)
elseif(NOT LOCALPLAYER_DECODER STREQUAL "standin")
  message(FATAL_ERROR "LOCALPLAYER_DECODER must be ffmpeg or standin, not '${LOCALPLAYER_DECODER}'")
endif()

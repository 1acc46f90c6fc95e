# The media libraries behind the decoding decoder library, the sample
# recordings with real video and the tools that show, sound and export.
# The player library itself never links them.
if(WIN32)
  # Debian has no FFmpeg for the cross compiler; Windows hosts deploy their
  # own decoder library beside the player.
  set(_localplayer_decoder_default standin)
else()
  set(_localplayer_decoder_default ffmpeg)
endif()
set(LOCALPLAYER_DECODER ${_localplayer_decoder_default} CACHE STRING
  "Our decoder library: ffmpeg (decodes, shows and sounds) or standin (paces frames only)")
set_property(CACHE LOCALPLAYER_DECODER PROPERTY STRINGS ffmpeg standin)

set(LOCALPLAYER_HAVE_MEDIA OFF)
if(LOCALPLAYER_DECODER STREQUAL "ffmpeg")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
  pkg_check_modules(LIBAVFORMAT REQUIRED IMPORTED_TARGET libavformat)
  pkg_check_modules(LIBSWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  find_package(X11 REQUIRED)
  set(LOCALPLAYER_HAVE_MEDIA ON)
elseif(NOT LOCALPLAYER_DECODER STREQUAL "standin")
  message(FATAL_ERROR "LOCALPLAYER_DECODER must be ffmpeg or standin, not '${LOCALPLAYER_DECODER}'")
endif()

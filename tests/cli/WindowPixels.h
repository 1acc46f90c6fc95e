// A window's pixels read back from the X server.
#ifndef LOCALPLAYER_TESTS_CLI_WINDOW_PIXELS_H
#define LOCALPLAYER_TESTS_CLI_WINDOW_PIXELS_H

#include <X11/Xlib.h>

#include "ReferencePicture.h"

namespace cli_test {

RgbPicture WindowPixels(Display* display, Window window);

}  // namespace cli_test

#endif

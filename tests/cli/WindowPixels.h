// The pixels of any window on the display, also one of another process.
#ifndef TESTS_CLI_WINDOW_PIXELS_H
#define TESTS_CLI_WINDOW_PIXELS_H

#include <X11/Xlib.h>

#include "RgbImage.h"

namespace cli_test {

test_support::RgbImage WindowPixels(Display* display, Window window);

}  // namespace cli_test

#endif

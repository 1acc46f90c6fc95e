/*
 * Copies a window's current content from the X server into an RgbImage of the window's size, or
 * gives an empty image if the server hands none over.
 */
#include "WindowPixels.h"

#include <X11/Xutil.h>

namespace cli_test {

test_support::RgbImage WindowPixels(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    test_support::RgbImage picture(attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // 0x336699 becomes 0x33, 0x66, 0x99.
            const unsigned long p = XGetPixel(image, x, y);
            picture.Set(x, y,
                        {static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                         static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                         static_cast<std::uint8_t>(p & image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return picture;
}

}  // namespace cli_test

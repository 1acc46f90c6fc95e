#include "WindowPixels.h"

#include <X11/Xutil.h>

namespace cli_test {

RgbPicture WindowPixels(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    RgbPicture picture{attributes.width, attributes.height, {}};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    picture.rgb.reserve(static_cast<std::size_t>(attributes.width) * attributes.height * 3);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            picture.rgb.push_back(static_cast<std::uint8_t>((p & image->red_mask) >> 16));
            picture.rgb.push_back(static_cast<std::uint8_t>((p & image->green_mask) >> 8));
            picture.rgb.push_back(static_cast<std::uint8_t>(p & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return picture;
}

}  // namespace cli_test

// A picture as rows of 8-bit red, green and blue, the top row first.
#ifndef LOCALPLAYER_MEDIA_PICTURE_PICTURE_H
#define LOCALPLAYER_MEDIA_PICTURE_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace localplayer {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * 3 bytes a row, no padding

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {}
    std::uint8_t* Pixel(int x, int y) {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    const std::uint8_t* Pixel(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

}  // namespace localplayer

#endif

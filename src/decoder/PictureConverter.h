// Converts a rectangle of a decoded picture to packed RGB of a given size:
// for the window (scaled, 32-bit) and for snapshots (own size, 24-bit).
#ifndef LOCALPLAYER_DECODER_PICTURE_CONVERTER_H
#define LOCALPLAYER_DECODER_PICTURE_CONVERTER_H

#include <cstdint>

#include "FfmpegHandles.h"

// A rectangle in picture pixels, right and bottom exclusive.
struct PictureRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PictureRect&) const = default;
};

class PictureConverter {
public:
    // Packed layouts by byte order in memory: B G R, B G R x, x R G B; and
    // 16-bit pixels of 5-6-5 and x-5-5-5 bits, red highest, little- or
    // big-endian, as 15/16-bit X visuals have them.
    enum class Layout { Bgr24, Bgr0, Xrgb, Rgb565Le, Rgb565Be, Rgb555Le, Rgb555Be };

    static int BytesPerPixel(Layout layout);

    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Scales source (a rectangle inside the picture) to width x height at dst,
    // rows stride bytes apart. False when the conversion is not possible.
    bool Convert(const AVFrame* picture, const PictureRect& source, Layout layout, int width,
                 int height, std::uint8_t* dst, int stride);

private:
    localplayer::ScalePtr m_context;
};

#endif

// A picture as 8-bit R, G, B per pixel, row by row: what a window showed or a
// reference decoding gave, to compare (PSNR) and to save as PNG for looking at.
#ifndef TESTS_SUPPORT_RGB_IMAGE_H
#define TESTS_SUPPORT_RGB_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

class RgbImage {
public:
    RgbImage() = default;
    RgbImage(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Rgb At(int x, int y) const;
    void Set(int x, int y, Rgb value);
    std::uint8_t* Row(int y) { return m_pixels.data() + Offset(0, y); }
    const std::uint8_t* Row(int y) const { return m_pixels.data() + Offset(0, y); }

    // The rectangle [left, right) x [top, bottom) as a picture of its own.
    RgbImage Crop(int left, int top, int right, int bottom) const;
    // Peak signal-to-noise ratio in dB against other of the same size; 99
    // for identical pictures, 0 for pictures of different sizes.
    double Psnr(const RgbImage& other) const;
    // Writes a PNG (with FFmpeg's encoder); false on failure.
    bool SavePng(const std::string& path) const;
    // Binary PPM (P6), which needs no codec: pictures handed between a
    // native build and a Windows build. Loading fails as an empty image.
    bool SavePpm(const std::string& path) const;
    static RgbImage LoadPpm(const std::string& path);

private:
    std::size_t Offset(int x, int y) const {
        return (static_cast<std::size_t>(y) * m_width + x) * 3;
    }

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
};

}  // namespace test_support

#endif

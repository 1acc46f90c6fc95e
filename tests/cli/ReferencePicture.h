// Pictures as FFmpeg's own libraries see them, to hold the tool's output
// against: a recording's frame decoded from the key frame before it, and
// BMP or PNG files read back.
#ifndef LOCALPLAYER_TESTS_CLI_REFERENCE_PICTURE_H
#define LOCALPLAYER_TESTS_CLI_REFERENCE_PICTURE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cli_test {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first, no padding
};

// One frame record as `localplayer frames --json` lists it.
struct ListedFrame {
    std::int64_t offset = 0;
    bool keyFrame = false;
    int videoLength = 0;
    long long timeMs = 0;  // Unix milliseconds
};

// Every record of `recording`, listed by the tool.
std::vector<ListedFrame> ListFrames(const std::string& recording);
// The picture of record `index` of `frames` (with video), decoded by
// libavcodec from the key frame at or before it; `hevc` for H.265.
RgbPicture DecodeFrame(const std::string& recording, const std::vector<ListedFrame>& frames,
                       std::size_t index, bool hevc = false);
// A BMP or PNG file, by its extension.
RgbPicture ReadPictureFile(const std::filesystem::path& path);
// The picture shrunk or grown to `width` x `height`.
RgbPicture Scaled(const RgbPicture& picture, int width, int height);
// Peak signal-to-noise ratio over all channels; 99 for equal pictures, 0
// for pictures of different sizes.
double Psnr(const RgbPicture& a, const RgbPicture& b);
// Writes a PNG for looking at.
void SavePng(const RgbPicture& picture, const std::filesystem::path& path);

}  // namespace cli_test

#endif

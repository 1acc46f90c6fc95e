// The sample's frames as the tool lists them, FFmpeg's own decoding of
// them to hold the tool's pictures against, and the tool's BMP and PNG
// files read back.
#ifndef TESTS_CLI_REFERENCE_PICTURE_H
#define TESTS_CLI_REFERENCE_PICTURE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "RgbImage.h"

namespace cli_test {

// One frame record as `localplayer frames --json` lists it.
struct ListedFrame {
    std::int64_t offset = 0;
    bool keyFrame = false;
    int videoLength = 0;
    long long timeMs = 0;  // Unix milliseconds
};

// Every record of `recording`, listed by the tool.
std::vector<ListedFrame> ListFrames(const std::string& recording);
// The file offset `into` bytes into the video payload of record `index`
// (from 0), which follows the record's 24-byte header.
std::size_t PayloadAt(const std::vector<ListedFrame>& frames, std::size_t index, std::size_t into);
// The whole file, for damaged copies.
fixtures::Bytes ReadRecording(const std::string& path);
// The picture of record `index` of `frames`, decoded by FFmpeg's decoder
// `codec` ("h264", "hevc") from the key frame at or before it; scaled to
// `width` x `height` when given.
test_support::RgbImage DecodeFrame(const std::string& recording,
                                   const std::vector<ListedFrame>& frames, std::size_t index,
                                   int width = 0, int height = 0,
                                   const std::string& codec = "h264");
// A BMP, PNG or JPEG file, decoded by FFmpeg as what its first bytes say it
// is, whatever its name; empty when it is none of them.
test_support::RgbImage ReadPictureFile(const std::filesystem::path& path);
// "bmp", "png", "jpeg" by the file's first bytes, else "".
std::string PictureFileFormat(const std::filesystem::path& path);

}  // namespace cli_test

#endif

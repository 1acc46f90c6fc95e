// Shared pieces of the tests of the decoding decoder library: short clips of
// the moving test picture in each codec, encoded once per test program, and
// the library's snapshot read back as a picture.
#ifndef TESTS_DECODER_MEDIA_TEST_SUPPORT_H
#define TESTS_DECODER_MEDIA_TEST_SUPPORT_H

#include "PictureReference.h"
#include "RgbImage.h"
#include "TestPictureEncoder.h"
#include "ZeloDecoder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace media_test {

using fixtures::EncodedPicture;
using fixtures::VideoCodec;

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 180;
inline constexpr int kFramesPerSecond = 25;
// Two and a half seconds: key frames at 0, 25 and 50.
inline constexpr int kClipFrames = 60;
inline constexpr std::int64_t kClipStartMs = 1700000000000;
inline constexpr int kSpeedUnpaced = 100;
// The same decoded picture converted to RGB by two different paths of
// swscale differs in rounding only (about 50 dB); neighbouring frames of the
// moving picture differ far more.
inline constexpr double kSamePicture = 45;
// The same for a picture scaled by two different paths (about 44 dB).
inline constexpr double kSameScaledPicture = 40;

inline std::int64_t FrameTimeMs(int index) {
    return kClipStartMs + std::int64_t{index} * 1000 / kFramesPerSecond;
}

inline const char* CodecName(VideoCodec codec) {
    return codec == VideoCodec::H264 ? "H264" : codec == VideoCodec::H265 ? "H265" : "MJPEG";
}

// The clip of the codec, encoded on first use.
const std::vector<EncodedPicture>& Clip(VideoCodec codec);

// FFmpeg's own pictures of the clip's frames 0..count-1.
std::vector<test_support::RgbImage> ReferencePictures(VideoCodec codec, int count);

// Sends a payload as the frame at index's time.
int SendVideo(int handle, const std::vector<std::uint8_t>& payload, int index);

// The instance's snapshot, read back; empty when none was written.
test_support::RgbImage Snapshot(int handle, const std::filesystem::path& path);

}  // namespace media_test

#endif

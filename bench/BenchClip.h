// A 1080p H.264 recording of the moving test picture, 25 frames a second with
// a key frame every second, and the same payloads as an elementary stream for
// the ffmpeg program: generated once per process into the temporary directory.
#ifndef BENCH_BENCH_CLIP_H
#define BENCH_BENCH_CLIP_H

#include <cstdint>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "TestPictureEncoder.h"

namespace bench {

struct BenchClip {
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;
    static constexpr int kFramesPerSecond = 25;
    static constexpr std::int32_t kStart = 1700000000;

    // The clip of that many frames, made on first use.
    static const BenchClip& Get(int frames);

    fixtures::TempDir dir;
    std::vector<fixtures::EncodedPicture> pictures;
    std::string recording;
    std::string elementaryStream;
};

}  // namespace bench

#endif

#include <random>

#include "RecordingWriter.h"
#include "SampleVideo.h"

namespace samples {
namespace {

constexpr std::uint32_t kSeed = 20240115;

std::size_t VideoSize(std::mt19937& random, bool keyFrame) {
    // Key frames 20-40 KB, the others 2-8 KB.
    return keyFrame ? 20000 + random() % 20001 : 2000 + random() % 6001;
}

}  // namespace

// Sizes drawn from a fixed seed, so that every run writes the same bytes.
std::vector<VideoPayload> SampleVideo(SampleCodec, const PictureFormat& format,
                                      const std::vector<std::vector<FrameTime>>& sections) {
    std::mt19937 random(kSeed);
    std::vector<VideoPayload> payloads;
    for (const std::vector<FrameTime>& section : sections) {
        for (std::size_t i = 0; i < section.size(); ++i) {
            const bool keyFrame = i % static_cast<std::size_t>(format.framesPerSecond) == 0;
            const auto seed = static_cast<std::uint8_t>(i);
            payloads.push_back({fixtures::Payload(VideoSize(random, keyFrame), seed), keyFrame});
        }
    }
    return payloads;
}

}  // namespace samples

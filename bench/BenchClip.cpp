/*
 * Encodes a clip frame by frame, collecting the payloads for the recording while streaming them
 * straight to the elementary file, and caches the result per frame count.
 */
#include "BenchClip.h"

#include <fstream>
#include <map>
#include <memory>

namespace bench {

const BenchClip& BenchClip::Get(int frames) {
    static std::map<int, std::unique_ptr<BenchClip>> clips;
    std::unique_ptr<BenchClip>& clip = clips[frames];
    if (clip) return *clip;
    clip = std::make_unique<BenchClip>();
    fixtures::TestPictureEncoder encoder(fixtures::VideoCodec::H264, kWidth, kHeight,
                                         kFramesPerSecond);
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{0, 1};
    // The extra second keeps the last frame inside: 250 frames end at kStart + 9.96 s, the section
    // at kStart + 11.
    recording.sections = {{kStart, kStart + frames / kFramesPerSecond + 1, 0, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    std::ofstream stream(clip->dir.Path("clip.h264"), std::ios::binary);
    for (int i = 0; i < frames; ++i) {
        // Widened first, since kStart * 1000 overflows 32 bits; frame 26 falls 1040 ms in, so
        // second kStart + 1 and 40 ms.
        const std::int64_t ms = std::int64_t{kStart} * 1000 + i * 1000 / kFramesPerSecond;
        clip->pictures.push_back(encoder.Encode(ms));
        fixtures::FrameRecord frame;
        frame.timeSec = static_cast<std::int32_t>(ms / 1000);
        frame.timeMs = static_cast<std::uint16_t>(ms % 1000);
        frame.video = clip->pictures.back().data;
        frame.keyFrame = clip->pictures.back().keyFrame ? 1 : 0;
        recording.frames.push_back(frame);
        stream.write(reinterpret_cast<const char*>(frame.video.data()),
                     static_cast<std::streamsize>(frame.video.size()));
    }
    clip->recording = clip->dir.Write("clip.qrd", fixtures::BuildChunked(recording));
    // The stream is still open here; its destructor flushes the remainder as Get returns.
    clip->elementaryStream = clip->dir.Path("clip.h264").string();
    return *clip;
}

}  // namespace bench

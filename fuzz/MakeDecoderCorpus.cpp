// Writes the seed inputs of the decoder library's fuzz targets into
// <dir>/fuzz_decoder_player (chunked recordings of small H.264, H.265 and
// Motion JPEG pictures with sound, and one that changes codec) and
// <dir>/fuzz_decoder_calls (scripts of those payloads between zooms,
// snapshots, resizes, speed changes and seeks).
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "TestPictureEncoder.h"

namespace {

using fixtures::Bytes;
using fixtures::EncodedPicture;
using fixtures::VideoCodec;

constexpr int kWidth = 64;
// With ten frames per codec, times run from 0 to 2250 ms after the start in steps of 250 ms, and
// the stream spans more than one key frame interval.
constexpr int kHeight = 48;
// A key frame every 4 frames.
constexpr int kFramesPerSecond = 4;
constexpr int kFrames = 10;
// A whole second that still fits the signed 32-bit second fields once divided by 1000.
constexpr std::int64_t kStartMs = 1330837567000;

std::vector<EncodedPicture> Encode(VideoCodec codec) {
    fixtures::TestPictureEncoder encoder(codec, kWidth, kHeight, kFramesPerSecond);
    std::vector<EncodedPicture> pictures;
    for (int i = 0; i < kFrames; ++i) {
        // Multiplying before dividing keeps the milliseconds: frame 3 gets 3 * 1000 / 4 = 750.
        pictures.push_back(encoder.Encode(kStartMs + std::int64_t{i} * 1000 / kFramesPerSecond));
    }
    return pictures;
}

Bytes Recording(const std::vector<EncodedPicture>& pictures) {
    fixtures::ChunkedRecording recording;
    // The same description is written whatever the codec, so a codec change shows only in the
    // payloads.
    recording.video = fixtures::VideoInfo{0, 1};
    recording.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
    const auto startSec = static_cast<std::int32_t>(kStartMs / 1000);
    // The ten-second section covers even the longest list, the 15 mixed pictures, whose last frame
    // lies 3500 ms after the start.
    recording.sections = {{startSec, startSec + 10, 0, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        fixtures::FrameRecord frame;
        // Times come from the position in the list, not from the encoder. The mixed list joins
        // three streams that each began at kStartMs, and this keeps its times rising.
        const std::int64_t ms = kStartMs + static_cast<std::int64_t>(i) * 1000 / kFramesPerSecond;
        frame.timeSec = static_cast<std::int32_t>(ms / 1000);
        frame.timeMs = static_cast<std::uint16_t>(ms % 1000);
        frame.video = pictures[i].data;
        frame.audio = fixtures::Payload(64, static_cast<std::uint8_t>(i));
        frame.keyFrame = pictures[i].keyFrame ? 1 : 0;
        recording.frames.push_back(frame);
    }
    Bytes input;
    // The first byte picks the chunked format.
    input.U8(0).Raw(fixtures::BuildChunked(recording));
    return input;
}

// Appends one payload step: a 0 byte, a 16-bit length and the bytes. The payload must stay under
// 65536 bytes, or the length would no longer match what follows.
void Payload(Bytes& script, const std::vector<std::uint8_t>& payload) {
    script.U8(0).U16(static_cast<std::uint16_t>(payload.size())).Raw(payload);
}

// The payloads with a zoom, a resize and a snapshot after every third.
Bytes Script(const std::vector<EncodedPicture>& pictures) {
    Bytes script;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Payload(script, pictures[i].data);
        if (i % 3 != 2) continue;
        script.U8(1).U16(8).U16(6).U16(40).U16(30);
        // The width changes with each resize: 80, 140 and 200 for i = 2, 5 and 8. In the
        // 15-picture script the cast wraps it, so i = 11 gives 260 - 256 = 4 and i = 14 gives 64.
        script.U8(3).U8(static_cast<std::uint8_t>(40 + i * 20)).U8(60);
        script.U8(2);
    }
    script.U8(4).U8(3).U8(5).U8(2);
    return script;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " CORPUS_DIR\n";
        return 2;
    }
    try {
        const std::filesystem::path root(argv[1]);
        const std::filesystem::path player = root / "fuzz_decoder_player";
        const std::filesystem::path calls = root / "fuzz_decoder_calls";
        std::filesystem::create_directories(player);
        std::filesystem::create_directories(calls);
        std::vector<EncodedPicture> mixed;
        for (const auto& [name, codec] :
             {std::pair{"h264", VideoCodec::H264}, std::pair{"h265", VideoCodec::H265},
              std::pair{"mjpeg", VideoCodec::MJPEG}}) {
            const std::vector<EncodedPicture> pictures = Encode(codec);
            fixtures::WriteFile(player / name, Recording(pictures));
            fixtures::WriteFile(calls / name, Script(pictures));
            // Five pictures from each codec put the changes at indexes 5 and 10, each on the first
            // picture of a fresh encoder. kFrames must not drop below 5.
            mixed.insert(mixed.end(), pictures.begin(), pictures.begin() + 5);
        }
        fixtures::WriteFile(player / "codec-changes", Recording(mixed));
        fixtures::WriteFile(calls / "codec-changes", Script(mixed));
        std::cout << "seeds written to " << argv[1] << "\n";
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        // Seeds written before the failure stay on disk; exit code 1 sets this apart from wrong
        // usage, which gives 2.
        return 1;
    }
    return 0;
}

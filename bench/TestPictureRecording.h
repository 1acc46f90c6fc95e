// A ".kt7" of the moving test picture in H.264 for the benchmarks that run
// whole commands: ten seconds encoded once and repeated, 25 frames a second,
// a key frame every second, one section from 2024-01-15 08:00:00 UTC, which
// the header gives as its start.
#ifndef BENCH_TEST_PICTURE_RECORDING_H
#define BENCH_TEST_PICTURE_RECORDING_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "RecordingWriter.h"
#include "TestPictureEncoder.h"

namespace bench {

inline constexpr int kTestPictureFps = 25;
inline constexpr std::int64_t kTestPictureStartMs = 1705305600000;

namespace detail {

inline fixtures::FrameRecord TestPictureFrame(const fixtures::EncodedPicture& picture, int i) {
    const std::int64_t ms = kTestPictureStartMs + std::int64_t{i} * 1000 / kTestPictureFps;
    fixtures::FrameRecord f;
    f.timeSec = static_cast<int32_t>(ms / 1000);
    f.timeMs = static_cast<uint16_t>(ms % 1000);
    f.keyFrame = picture.keyFrame ? 1 : 0;
    f.video = picture.data;
    return f;
}

// The header's time text of a Unix time, for a reader in UTC.
inline fixtures::TimeField UtcText(std::int64_t unixSeconds) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    return fixtures::TimeText(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                              parts.tm_min, parts.tm_sec);
}

inline void Append(std::ofstream& out, const fixtures::Bytes& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The header and the first ten seconds built, the rest appended in blocks,
// so that it is never all in memory.
inline void WriteRecording(const std::filesystem::path& path, int seconds, int width, int height) {
    constexpr int kEncoded = 10 * kTestPictureFps;
    fixtures::TestPictureEncoder encoder(fixtures::VideoCodec::H264, width, height,
                                         kTestPictureFps);
    std::vector<fixtures::EncodedPicture> pictures;
    for (int i = 0; i < kEncoded; ++i) {
        pictures.push_back(encoder.Encode(kTestPictureStartMs + i * 1000 / kTestPictureFps));
    }
    const auto frame = [&](int i) { return TestPictureFrame(pictures[i % kEncoded], i); };
    fixtures::IndexedRecording r;
    for (int i = 0; i < kEncoded; ++i) r.frames.push_back(frame(i));
    const auto first = static_cast<int32_t>(kTestPictureStartMs / 1000);
    r.sections = {{first, first + seconds, 0, 0}};
    // The header says the span the frames cover, as a recorder writes it.
    r.startTime = UtcText(first);
    r.endTime = UtcText(first + seconds);
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    r.encoderType = 4;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Append(out, fixtures::BuildIndexed(r));
    fixtures::Bytes block;
    for (int i = kEncoded; i < seconds * kTestPictureFps; ++i) {
        fixtures::AppendFrame(block, frame(i));
        if (block.size() >= (std::size_t{1} << 22)) {
            Append(out, block);
            block = fixtures::Bytes();
        }
    }
    Append(out, block);
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace detail

// Written by a child process: a command's peak memory counts at least the
// peak of the process that started it, and the encoder's stays in the child.
inline void WriteTestPictureRecording(const std::filesystem::path& path, int seconds, int width,
                                      int height) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        try {
            detail::WriteRecording(path, seconds, width, height);
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::filesystem::remove(path);
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace bench

#endif

// Writes the sample recordings sample.qrd and sample.kt7 into the directory
// given: a minute at 25 frames a second in three sections, a gap before the
// third, a key frame every second and audio with every frame. Payloads are
// made up, with sizes drawn from a fixed seed, so every run writes the same
// bytes for the same time zone.
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <random>
#include <vector>

#include "RecordingWriter.h"

namespace {

using fixtures::FrameRecord;
using fixtures::Section;

constexpr int kFramesPerSecond = 25;
constexpr int kFrameMs = 1000 / kFramesPerSecond;
// 2024-01-15 08:00:00 UTC.
constexpr std::int32_t kStart = 1705305600;
constexpr std::int32_t kSpanSeconds = 75;
constexpr std::uint16_t kWidth = 1280;
constexpr std::uint16_t kHeight = 720;
// 40 ms of 8 kHz 16-bit mono.
constexpr std::size_t kAudioBytes = 640;
constexpr std::uint32_t kSeed = 20240115;

struct SectionPlan {
    std::int32_t firstSecond;  // from kStart
    std::int32_t seconds;
};
// The first two sections adjoin; 15 s without recording come before the third.
constexpr SectionPlan kSections[] = {{0, 20}, {20, 20}, {55, 20}};

std::size_t VideoSize(std::mt19937& random, bool keyFrame) {
    // Key frames 20-40 KB, the others 2-8 KB.
    return keyFrame ? 20000 + random() % 20001 : 2000 + random() % 6001;
}

FrameRecord MakeFrame(std::mt19937& random, std::int32_t second, int index) {
    const bool keyFrame = index % kFramesPerSecond == 0;
    FrameRecord frame;
    frame.videoParam1 = kWidth;
    frame.videoParam2 = kHeight;
    frame.videoParam3 = kFramesPerSecond;
    frame.timeSec = second;
    frame.timeMs = static_cast<std::uint16_t>(index % kFramesPerSecond * kFrameMs);
    frame.keyFrame = keyFrame ? 1 : 0;
    const auto seed = static_cast<std::uint8_t>(index);
    frame.video = fixtures::Payload(VideoSize(random, keyFrame), seed);
    frame.audio = fixtures::Payload(kAudioBytes, static_cast<std::uint8_t>(seed ^ 0x5a));
    return frame;
}

std::vector<FrameRecord> MakeFrames() {
    std::mt19937 random(kSeed);
    std::vector<FrameRecord> frames;
    for (const SectionPlan& plan : kSections) {
        for (int i = 0; i < plan.seconds * kFramesPerSecond; ++i) {
            const std::int32_t second = kStart + plan.firstSecond + i / kFramesPerSecond;
            frames.push_back(MakeFrame(random, second, i));
        }
    }
    return frames;
}

std::vector<Section> MakeSections() {
    std::vector<Section> sections;
    for (const SectionPlan& plan : kSections) {
        const std::int32_t first = kStart + plan.firstSecond;
        // The end second is part of the section.
        sections.push_back({first, first + plan.seconds - 1, 0, 0});
    }
    return sections;
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

// Players read the recording times as local standard time, also in summer;
// the text is made for this machine's zone so that it matches the frames.
fixtures::TimeField LocalStandardText(std::time_t t) {
    std::tm tm = LocalTime(t);
    if (tm.tm_isdst > 0) {
        std::tm standard = tm;
        standard.tm_isdst = 0;
        const std::time_t shifted = std::mktime(&standard);
        tm = LocalTime(t - (shifted - t));
    }
    return fixtures::TimeText(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                              tm.tm_sec);
}

fixtures::Bytes Chunked(const std::vector<FrameRecord>& frames) {
    fixtures::ChunkedRecording r;
    r.startTime = LocalStandardText(kStart);
    r.endTime = LocalStandardText(kStart + kSpanSeconds);
    r.video = fixtures::VideoInfo{2, 1};
    r.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
    r.sections = MakeSections();
    r.frames = frames;
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildChunked(r);
}

fixtures::Bytes Indexed(const std::vector<FrameRecord>& frames) {
    fixtures::IndexedRecording r;
    r.startTime = LocalStandardText(kStart);
    r.endTime = LocalStandardText(kStart + kSpanSeconds);
    r.encoderType = 1;
    r.sections = MakeSections();
    r.frames = frames;
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildIndexed(r);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_samples DIRECTORY\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        const std::vector<FrameRecord> frames = MakeFrames();
        fixtures::WriteFile(dir / "sample.qrd", Chunked(frames));
        fixtures::WriteFile(dir / "sample.kt7", Indexed(frames));
    } catch (const std::exception& e) {
        std::cerr << "make_samples: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

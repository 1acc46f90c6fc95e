// Writes the sample recordings into the directory given: sample.qrd (H.264),
// sample-h265.qrd (H.265) and sample.kt7 (H.264). Each holds a minute at 25
// frames a second in three sections, a gap before the third, a key frame
// every second and with every frame 40 ms of a 1 kHz tone as 16-bit PCM,
// 8 kHz, mono. The video is the moving test picture showing each frame's
// time; a build without media libraries writes made-up payloads instead.
// Every run writes the same bytes for the same time zone.
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "RecordingWriter.h"
#include "SampleVideo.h"
#include "ToneWriter.h"

namespace {

using fixtures::FrameRecord;
using fixtures::Section;
using samples::FrameTime;

constexpr int kFramesPerSecond = 25;
constexpr int kFrameMs = 1000 / kFramesPerSecond;
// 2024-01-15 08:00:00 UTC.
constexpr std::int32_t kStart = 1705305600;
constexpr std::int32_t kSpanSeconds = 75;
constexpr samples::PictureFormat kFormat{640, 360, kFramesPerSecond};
// Encoder types: a hint to the decoder library, which recognises the codec
// from the payload itself.
constexpr std::int32_t kH264 = 1;
constexpr std::int32_t kH265 = 2;
constexpr int kToneHz = 1000;
constexpr int kSampleRate = 8000;
constexpr std::size_t kSamplesPerFrame = kSampleRate / kFramesPerSecond;

struct SectionPlan {
    std::int32_t firstSecond;  // from kStart
    std::int32_t seconds;
};
// The first two sections adjoin; 15 s without recording come before the third.
constexpr SectionPlan kSections[] = {{0, 20}, {20, 20}, {55, 20}};

std::vector<std::vector<FrameTime>> FrameTimes() {
    std::vector<std::vector<FrameTime>> sections;
    for (const SectionPlan& plan : kSections) {
        std::vector<FrameTime>& times = sections.emplace_back();
        for (int i = 0; i < plan.seconds * kFramesPerSecond; ++i) {
            times.push_back({kStart + plan.firstSecond + i / kFramesPerSecond,
                             static_cast<std::uint16_t>(i % kFramesPerSecond * kFrameMs)});
        }
    }
    return sections;
}

std::vector<FrameRecord> MakeFrames(const std::vector<std::vector<FrameTime>>& times,
                                    std::vector<samples::VideoPayload> video) {
    fixtures::ToneWriter tone(kToneHz, kSampleRate);
    std::vector<FrameRecord> frames;
    std::size_t n = 0;
    for (const std::vector<FrameTime>& section : times) {
        for (const FrameTime& t : section) {
            FrameRecord frame;
            frame.videoParam1 = static_cast<std::uint16_t>(kFormat.width);
            frame.videoParam2 = static_cast<std::uint16_t>(kFormat.height);
            frame.videoParam3 = static_cast<std::uint16_t>(kFormat.framesPerSecond);
            frame.timeSec = t.second;
            frame.timeMs = t.ms;
            frame.keyFrame = video.at(n).keyFrame ? 1 : 0;
            frame.video = std::move(video.at(n).data);
            frame.audio = tone.Pcm16(kSamplesPerFrame);
            frames.push_back(std::move(frame));
            ++n;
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

fixtures::Bytes Chunked(const std::vector<FrameRecord>& frames, std::int32_t encoderType) {
    fixtures::ChunkedRecording r;
    r.startTime = LocalStandardText(kStart);
    r.endTime = LocalStandardText(kStart + kSpanSeconds);
    r.video = fixtures::VideoInfo{2, encoderType};
    // Linear PCM, 8000 Hz, 16 bits, mono.
    r.audio = fixtures::AudioInfo{1, kSampleRate, 16, 1, 0};
    r.sections = MakeSections();
    r.frames = frames;
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildChunked(r);
}

fixtures::Bytes Indexed(const std::vector<FrameRecord>& frames) {
    fixtures::IndexedRecording r;
    r.startTime = LocalStandardText(kStart);
    r.endTime = LocalStandardText(kStart + kSpanSeconds);
    r.encoderType = kH264;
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
        const std::vector<std::vector<FrameTime>> times = FrameTimes();
        const std::vector<FrameRecord> h264Frames =
            MakeFrames(times, samples::SampleVideo(samples::SampleCodec::H264, kFormat, times));
        fixtures::WriteFile(dir / "sample.qrd", Chunked(h264Frames, kH264));
        fixtures::WriteFile(dir / "sample.kt7", Indexed(h264Frames));
        fixtures::WriteFile(
            dir / "sample-h265.qrd",
            Chunked(
                MakeFrames(times, samples::SampleVideo(samples::SampleCodec::H265, kFormat, times)),
                kH265));
    } catch (const std::exception& e) {
        std::cerr << "make_samples: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

// Pieces shared by the benchmarks that drive the player through its
// interface: recordings of 20 KB records, a wait for the end report, and the
// figure/target counters that scripts/bench.sh tabulates.
#ifndef BENCH_BENCH_SUPPORT_H
#define BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "LocalPlayerInterface.h"
#include "RecordingWriter.h"

namespace bench {

// Our decoder's speed value for "never wait for a frame".
inline constexpr int kUnpacedSpeed = 100;

// Reports the measured value and its target in one unit.
inline void Report(benchmark::State& state, double figure, double target, const char* unit) {
    state.counters["figure"] = figure;
    state.counters["target"] = target;
    state.SetLabel(unit);
}

// frames records of 20 KB of video and 320 bytes of audio, 25 a second, a
// key frame every second, in one section.
inline fixtures::ChunkedRecording TwentyKilobyteRecords(int frames) {
    constexpr int32_t kStart = 1330837567;
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{1, 4};
    recording.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
    recording.sections = {{kStart, kStart + frames / 25 + 1, 0, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    const auto video = fixtures::Payload(20000, 1);
    const auto audio = fixtures::Payload(320, 3);
    for (int i = 0; i < frames; ++i) {
        fixtures::FrameRecord frame;
        frame.timeSec = kStart + i / 25;
        frame.timeMs = static_cast<uint16_t>((i % 25) * 40);
        frame.keyFrame = i % 25 == 0 ? 1 : 0;
        frame.video = video;
        frame.audio = audio;
        recording.frames.push_back(std::move(frame));
    }
    return recording;
}

// A recording written once per process and removed at its end.
class BenchRecording {
public:
    explicit BenchRecording(int frames)
        : m_frames(frames),
          m_path(m_dir.Write("bench.qrd", fixtures::BuildChunked(TwentyKilobyteRecords(frames)))) {}
    const char* Path() const { return m_path.c_str(); }
    int Frames() const { return m_frames; }

private:
    fixtures::TempDir m_dir;
    int m_frames;
    std::string m_path;
};

// Signalled by the end report.
class EndWaiter {
public:
    static void OnProcess(PlayState state, long long /*time*/, void* userData) {
        if (state != PLAYSTATE_END) return;
        auto* self = static_cast<EndWaiter*>(userData);
        std::lock_guard lock(self->m_lock);
        self->m_ended = true;
        self->m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_ended; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ended = false;
};

}  // namespace bench

#endif

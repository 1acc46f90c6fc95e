// Throughput of the whole player: opening, playing to the end through the
// send-frame callback, and seeking, on recordings of realistic frame sizes.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "LocalPlayerInterface.h"
#include "RecordingWriter.h"

namespace {

// Times playback, opening and seeking on one ten-minute recording, which is built in memory,
// written to a temporary directory on first use and then shared. Each benchmark fetches it before
// its loop, so building it is not timed. For playback, one PlaybackEnd goes to both callbacks as
// the user pointer: OnFrame adds up payload lengths, and OnProcess wakes the benchmark thread
// blocked in Wait.
constexpr int kFramesPerSecond = 25;

// A recording of `seconds` at 25 frames a second: a 30 KB key frame every
// second, 6 KB frames between them, 320 bytes of audio with each.
fixtures::ChunkedRecording MakeRecording(int seconds) {
    constexpr int32_t kStart = 1330837567;
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{1, 4};
    recording.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
    recording.sections = {{kStart, kStart + seconds, 0, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    const auto key = fixtures::Payload(30000, 1);
    const auto other = fixtures::Payload(6000, 2);
    const auto audio = fixtures::Payload(320, 3);
    for (int i = 0; i < seconds * kFramesPerSecond; ++i) {
        fixtures::FrameRecord frame;
        // Frame 30, for example, gets kStart + 1 seconds and 5 * 40 = 200 ms, and is no key frame;
        // frame 25 opens that second at 0 ms as its key frame.
        frame.timeSec = kStart + i / kFramesPerSecond;
        frame.timeMs = static_cast<uint16_t>((i % kFramesPerSecond) * 40);
        frame.keyFrame = i % kFramesPerSecond == 0 ? 1 : 0;
        frame.video = frame.keyFrame == 1 ? key : other;
        frame.audio = audio;
        recording.frames.push_back(std::move(frame));
    }
    return recording;
}

struct Recording {
    fixtures::TempDir dir;
    std::string path;
    std::size_t bytes = 0;
    int frames = 0;

    explicit Recording(int seconds) {
        const fixtures::ChunkedRecording description = MakeRecording(seconds);
        const fixtures::Bytes data = fixtures::BuildChunked(description);
        path = dir.Write("bench.qrd", data);
        bytes = data.size();
        frames = static_cast<int>(description.frames.size());
    }
};

// Built on the first call and kept until the program exits: 15,000 frames, 600 of them key frames,
// about 109 MB of payload.
const Recording& TenMinutes() {
    static const Recording recording(600);
    return recording;
}

// The lock guards done. payloadBytes is added to without it and read only after Wait has returned.
struct PlaybackEnd {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::uint64_t payloadBytes = 0;

    void Wait() {
        std::unique_lock guard(lock);
        // The predicate covers an end reported before the wait began, as well as spurious
        // wake-ups.
        ended.wait(guard, [&] { return done; });
    }
};

void OnFrame(_DECODEINFO* /*info*/, void* /*data*/, int length, void* user) {
    static_cast<PlaybackEnd*>(user)->payloadBytes += static_cast<std::uint64_t>(length);
}

void OnProcess(PlayState state, long long /*time*/, void* user) {
    if (state != PLAYSTATE_END) return;
    auto* end = static_cast<PlaybackEnd*>(user);
    // Notifying under the lock keeps Wait from returning, and the PlaybackEnd from going out of
    // scope, before notify_all is done with the condition variable.
    std::lock_guard guard(end->lock);
    end->done = true;
    end->ended.notify_all();
}

void BM_PlayToEndThroughCallback(benchmark::State& state) {
    const Recording& recording = TenMinutes();
    for (auto _ : state) {
        LocalPlayerInterface player;
        PlaybackEnd end;
        if (player.Open(recording.path.c_str()) != PLAY_OK) state.SkipWithError("open failed");
        player.SetProcessCallBack(OnProcess, &end);
        player.InitModel(true, false);
        player.SetSendFrameCallBack(OnFrame, &end);
        player.Play();
        end.Wait();
        benchmark::DoNotOptimize(end.payloadBytes);
    }
    // Counts the file's full size, record headers included, not the payload bytes that OnFrame
    // summed.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(recording.bytes));
    state.SetItemsProcessed(state.iterations() * recording.frames);
}
// Wall-clock time is needed because the benchmark thread sleeps in Wait during playback; its own
// CPU time would miss that work.
BENCHMARK(BM_PlayToEndThroughCallback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenAndClose(benchmark::State& state) {
    const Recording& recording = TenMinutes();
    for (auto _ : state) {
        LocalPlayerInterface player;
        benchmark::DoNotOptimize(player.Open(recording.path.c_str()));
    }
}
BENCHMARK(BM_OpenAndClose)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The seek scans headers from the first section on: its cost grows with
// the distance sought.
void BM_SeekFromStart(benchmark::State& state) {
    const Recording& recording = TenMinutes();
    // One open player serves all iterations, so state it keeps from one seek carries into the
    // next.
    LocalPlayerInterface player;
    if (player.Open(recording.path.c_str()) != PLAY_OK) state.SkipWithError("open failed");
    const long seconds = static_cast<long>(state.range(0));
    for (auto _ : state) {
        if (!player.Seek(seconds)) state.SkipWithError("seek failed");
    }
    // Items are the frames in the span sought, computed rather than counted: 300 seconds make
    // 7,500 per seek.
    state.SetItemsProcessed(state.iterations() * seconds * kFramesPerSecond);
}
BENCHMARK(BM_SeekFromStart)->Arg(10)->Arg(300)->Arg(590)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

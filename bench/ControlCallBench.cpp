// How long a host's control call takes: median and 99th percentile of Pause,
// Play, GetSectionInfo, SetAudioVolume and Seek(0) on a job that idles and on
// one that plays 20 KB records flat out. A call on a playing job may wait for
// the frame in hand, so its target is 1 ms beyond the time of one frame.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 2000;
constexpr int kFrames = 500;
constexpr double kTargetMs = 1.0;

const bench::BenchRecording& Recording() {
    static const bench::BenchRecording recording(kFrames);
    return recording;
}

struct Call {
    const char* name;
    std::function<void(LocalPlayerInterface&)> run;
    // Brings a playing job back to playing, an idle one back to idle; not timed.
    bool changesState;
};

const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = {
        {"Pause", [](LocalPlayerInterface& p) { p.Pause(); }, true},
        {"Play", [](LocalPlayerInterface& p) { p.Play(); }, true},
        {"GetSectionInfo",
         [](LocalPlayerInterface& p) {
             long long start = 0;
             long long end = 0;
             p.GetSectionInfo(1, start, end);
         },
         false},
        {"SetAudioVolume", [](LocalPlayerInterface& p) { p.SetAudioVolume(40); }, false},
        {"Seek(0)", [](LocalPlayerInterface& p) { p.Seek(0); }, false},
    };
    return calls;
}

// Plays the recording over and over: the last frame seeks back to the first.
struct Looper {
    LocalPlayerInterface* player = nullptr;
    std::atomic<long> frames{0};

    static void OnFrame(_DECODEINFO* /*info*/, void* /*data*/, int /*length*/, void* user) {
        auto* self = static_cast<Looper*>(user);
        if (++self->frames % kFrames == 0) self->player->Seek(0);
    }
};

struct Latency {
    double medianMs = 0;
    double p99Ms = 0;
    double frameMs = 0;
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

Latency Measure(const Call& call, bool playing) {
    LocalPlayerInterface player;
    Looper looper;
    looper.player = &player;
    player.Open(Recording().Path());
    player.InitModel(true, true);  // the instance answers the volume calls
    player.InitModel(true, false);
    player.SetSendFrameCallBack(&Looper::OnFrame, &looper);
    if (playing) {
        player.Play();
        while (looper.frames.load() < 50) std::this_thread::yield();
    }
    std::vector<double> samples;
    const Clock::time_point begin = Clock::now();
    const long framesBefore = looper.frames.load();
    for (int i = 0; i < kSamples; ++i) {
        // Calls come now and then, at varying points of a frame.
        std::this_thread::sleep_for(std::chrono::microseconds(20 + i % 7 * 30));
        const Clock::time_point asked = Clock::now();
        call.run(player);
        samples.push_back(Milliseconds(Clock::now() - asked));
        if (!call.changesState) continue;
        if (playing) {
            player.Play();
        } else {
            player.Pause();
        }
    }
    Latency latency;
    const long framesPlayed = looper.frames.load() - framesBefore;
    if (playing && framesPlayed > 0)
        latency.frameMs = Milliseconds(Clock::now() - begin) / static_cast<double>(framesPlayed);
    player.Stop();
    std::sort(samples.begin(), samples.end());
    latency.medianMs = samples[samples.size() / 2];
    latency.p99Ms = samples[samples.size() * 99 / 100];
    return latency;
}

const Latency& Measured(const Call& call, bool playing) {
    static std::map<std::pair<std::string, bool>, Latency> measured;
    const auto key = std::make_pair(std::string(call.name), playing);
    auto found = measured.find(key);
    if (found == measured.end()) found = measured.emplace(key, Measure(call, playing)).first;
    return found->second;
}

void BM_ControlCall(benchmark::State& state, const Call& call, bool playing, bool p99) {
    Latency latency;
    for (auto _ : state) latency = Measured(call, playing);
    const double target = kTargetMs + (playing ? latency.frameMs : 0);
    bench::Report(state, p99 ? latency.p99Ms : latency.medianMs, target, "ms");
}

const int kRegistered = [] {
    for (const Call& call : Calls()) {
        for (bool playing : {false, true}) {
            for (bool p99 : {false, true}) {
                const std::string name = std::string("ControlCall/") + call.name +
                                         (playing ? "/playing" : "/idle") +
                                         (p99 ? "/p99" : "/median");
                benchmark::RegisterBenchmark(name.c_str(), BM_ControlCall, call, playing, p99)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();

// The decoding decoder library on a 1080p H.264 recording of the moving test
// picture (10 s at 25 frames a second, a key frame every second), generated
// once per run into the temporary directory:
// - the player decoding it flat out, without a window, against the ffmpeg
//   program decoding the same elementary stream to nothing, side by side;
// - the cost of drawing one 1080p picture into a 1280x720 window (Xvfb);
// - the CPU time of playing it in real time with a window.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchClip.h"
#include "BenchSupport.h"
#include "TestWindow.h"
#include "XvfbServer.h"
#include "ZeloDecoder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 250;
constexpr std::int32_t kStart = bench::BenchClip::kStart;
// Decoding flat out at no less than 90 % of ffmpeg's speed: our time at most
// 1/0.9 of its time.
constexpr double kDecodeTarget = 1 / 0.9;

using Clip = bench::BenchClip;

const Clip& TheClip() { return Clip::Get(kFrames); }

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The player plays the recording to its end through our decoder library.
double PlayerSeconds(const Clip& clip, int speed, HWND window) {
    const Clock::time_point start = Clock::now();
    LocalPlayerInterface player;
    bench::EndWaiter end;
    if (player.Open(clip.recording.c_str()) != 0 || !player.InitModel(true, true)) return -1;
    if (window != nullptr && !player.SetWindowHwnd(window)) return -1;
    player.SetProcessCallBack(&bench::EndWaiter::OnProcess, &end);
    player.SetSpeed(speed);
    player.Play();
    end.Wait();
    return SecondsSince(start);
}

// ffmpeg decodes the same stream and throws the pictures away.
double FfmpegSeconds(const Clip& clip) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error",
                                     "-f",     "h264",     "-i", clip.elementaryStream,
                                     "-f",     "null",     "-"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SecondsSince(start) : -1;
}

void BM_DecodeFlatOutVsFfmpeg(benchmark::State& state) {
    const Clip& clip = TheClip();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        ours += PlayerSeconds(clip, bench::kUnpacedSpeed, nullptr);
        theirs += FfmpegSeconds(clip);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["player_fps"] = kFrames * runs / ours;
    state.counters["ffmpeg_fps"] = kFrames * runs / theirs;
    bench::Report(state, ours / theirs, kDecodeTarget, "x ffmpeg's time");
}
BENCHMARK(BM_DecodeFlatOutVsFfmpeg)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

HWND AsHwnd(unsigned long id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

// Redrawing the picture in hand (a zoom reset) converts, scales and puts
// the whole picture into the window, as each new frame does.
void BM_DrawPictureInto1280x720(benchmark::State& state) {
    test_support::XvfbServer::Shared();
    test_support::TestWindow window(1280, 720);
    const Clip& clip = TheClip();
    const int handle = ZELO_CreateInstance(1, 0);
    ZELO_InitPlayInstance(handle, AsHwnd(window.Id()));
    const std::vector<std::uint8_t>& key = clip.pictures[0].data;
    ZELO_SendVideoFrame(handle, key.data(), static_cast<int>(key.size()), 0, 0, 0, kStart, 0, 0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) ZELO_SetDigitalZoom(handle, 0, 0, 0, 0);
    const double msPerFrame = SecondsSince(start) * 1000 / static_cast<double>(state.iterations());
    ZELO_ReleaseInstance(handle);
    bench::Report(state, msPerFrame, 0, "ms a frame");
}
BENCHMARK(BM_DrawPictureInto1280x720)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Real time, normal speed, into a 1280x720 window: CPU time of the process
// (all its threads) per second of playback, in percent of one core.
void BM_RealTimePlaybackCpu(benchmark::State& state) {
    test_support::XvfbServer::Shared();
    test_support::TestWindow window(1280, 720);
    const Clip& clip = TheClip();
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double before = CpuSeconds();
        wall += PlayerSeconds(clip, 0, AsHwnd(window.Id()));
        cpu += CpuSeconds() - before;
    }
    bench::Report(state, 100 * cpu / wall, 0, "% of one core");
}
BENCHMARK(BM_RealTimePlaybackCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// A video wall in one process: many 1080p players (bench::BenchClip) in
// windows of a private X server.
// - 64 players paused on their first picture: the decoding threads they hold
//   in all (the threads beyond the process's own and the players' worker
//   threads) and the memory each adds;
// - 16 players playing in real time into 16 windows, against 16 ffmpeg
//   programs decoding the same stream in real time to nothing (-re -f null),
//   side by side: the CPU time of all of ours over all of theirs, and the
//   frames that were shown late.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchClip.h"
#include "BenchSupport.h"
#include "TestWindow.h"
#include "XvfbServer.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::BenchClip;

constexpr int kPausedPlayers = 64;
constexpr double kPausedThreadsTarget = 100;
constexpr double kPausedMibTarget = 7;
constexpr int kWallPlayers = 16;
constexpr int kWallFrames = 100;
constexpr double kWallCpuTarget = 1.0;
// Later than one frame's spacing after its time is late.
constexpr auto kLate = 40ms;

HWND AsHwnd(unsigned long id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

long StatusValue(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long value = 0;
            status >> value;
            return value;
        }
    }
    return -1;
}

// Counts the frames played and, once the first is there, those shown late.
class Frames {
public:
    static void OnProcess(PlayState state, long long, void* self) {
        auto* frames = static_cast<Frames*>(self);
        std::lock_guard<std::mutex> lock(frames->m_mutex);
        if (state == PLAYSTATE_END) frames->m_ended = true;
        if (state == PLAYSTATE_PROGRESS) {
            const Clock::time_point now = Clock::now();
            if (frames->m_count == 0) frames->m_first = now;
            const auto due = frames->m_first + frames->m_count * 40ms;
            if (now - due > kLate) ++frames->m_late;
            ++frames->m_count;
        }
        frames->m_changed.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_count >= count; });
    }
    void WaitForEnd() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, 120s, [&] { return m_ended; });
    }
    int Late() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_late;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    int m_late = 0;
    bool m_ended = false;
    Clock::time_point m_first{};
};

struct Player {
    std::unique_ptr<test_support::TestWindow> window;
    LocalPlayerInterface player;
    Frames frames;
};

// The host's windows on a grid, then a player with the clip open in each.
std::vector<std::unique_ptr<Player>> MakeWindows(int count, int columns, int width, int height) {
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<Player>();
        p->window = std::make_unique<test_support::TestWindow>(width, height, i % columns * width,
                                                               i / columns * height);
        players.push_back(std::move(p));
    }
    return players;
}

bool OpenPlayers(std::vector<std::unique_ptr<Player>>& players, const BenchClip& clip) {
    for (auto& p : players) {
        if (p->player.Open(clip.recording.c_str()) != 0 || !p->player.InitModel(true, true) ||
            !p->player.SetWindowHwnd(AsHwnd(p->window->Id()))) {
            return false;
        }
        p->player.SetProcessCallBack(&Frames::OnProcess, &p->frames);
    }
    return true;
}

struct PausedWall {
    long threads = 0;
    double mibEach = 0;
};

// 64 players each shown their first picture, then left paused.
PausedWall MeasurePausedWall() {
    test_support::XvfbServer::Shared();
    const BenchClip& clip = BenchClip::Get(50);
    std::vector<std::unique_ptr<Player>> players = MakeWindows(kPausedPlayers, 8, 240, 135);
    // The host's windows are its own: what the players add is measured.
    const long threadsBefore = StatusValue("Threads:");
    const long rssBefore = StatusValue("VmRSS:");
    if (!OpenPlayers(players, clip)) return {};
    for (auto& p : players) p->player.PlayOneFrame();
    for (auto& p : players) p->frames.WaitFor(1);
    std::this_thread::sleep_for(500ms);
    PausedWall wall;
    // The players' own worker threads are not decoding threads.
    wall.threads = StatusValue("Threads:") - threadsBefore - kPausedPlayers;
    wall.mibEach = static_cast<double>(StatusValue("VmRSS:") - rssBefore) / 1024 / kPausedPlayers;
    return wall;
}

const PausedWall& ThePausedWall() {
    static const PausedWall wall = MeasurePausedWall();
    return wall;
}

void BM_PausedPlayers64DecodingThreads(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ThePausedWall());
    bench::Report(state, static_cast<double>(ThePausedWall().threads), kPausedThreadsTarget,
                  "threads in all");
}
BENCHMARK(BM_PausedPlayers64DecodingThreads)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PausedPlayers64MemoryEach(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ThePausedWall());
    bench::Report(state, ThePausedWall().mibEach, kPausedMibTarget, "MiB a player");
}
BENCHMARK(BM_PausedPlayers64MemoryEach)->Iterations(1)->Unit(benchmark::kMillisecond);

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// CPU seconds of 16 players playing the clip in real time; late frames added up.
double OurWallCpu(const BenchClip& clip, int& late) {
    std::vector<std::unique_ptr<Player>> players = MakeWindows(kWallPlayers, 4, 480, 270);
    if (!OpenPlayers(players, clip)) return -1;
    const double before = CpuSeconds(RUSAGE_SELF);
    for (auto& p : players) p->player.Play();
    for (auto& p : players) p->frames.WaitForEnd();
    const double cpu = CpuSeconds(RUSAGE_SELF) - before;
    for (auto& p : players) late += p->frames.Late();
    return cpu;
}

// CPU seconds of 16 ffmpeg programs decoding the stream in real time at once.
double TheirWallCpu(const BenchClip& clip) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    std::vector<pid_t> pids;
    for (int i = 0; i < kWallPlayers; ++i) {
        std::vector<std::string> args = {
            "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "h264", "-i", clip.elementaryStream,
            "-f",     "null",     "-"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1;
        pids.push_back(pid);
    }
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    return CpuSeconds(RUSAGE_CHILDREN) - before;
}

void BM_SixteenRealTimeIntoWindowsVsFfmpeg(benchmark::State& state) {
    test_support::XvfbServer::Shared();
    const BenchClip& clip = BenchClip::Get(kWallFrames);
    double ours = 0;
    double theirs = 0;
    int late = 0;
    for (auto _ : state) {
        ours += OurWallCpu(clip, late);
        theirs += TheirWallCpu(clip);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["our_cpu_s"] = ours / runs;
    state.counters["ffmpeg_cpu_s"] = theirs / runs;
    state.counters["late_frames"] = late / runs;
    bench::Report(state, ours / theirs, kWallCpuTarget, "x the CPU of 16 ffmpeg -re");
}
BENCHMARK(BM_SixteenRealTimeIntoWindowsVsFfmpeg)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

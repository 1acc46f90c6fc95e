// Resident memory per player: 1, 16 and 64 players opened and not yet
// played, and the same number each holding a 20 KB record in the middle of
// playing. Each figure is measured in a child process of its own, so that no
// memory cached by an earlier measurement (heap, thread stacks) hides a cost.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "BenchSupport.h"

namespace {

constexpr double kBeforePlayingKiB = 256;
constexpr double kPlayingKiB = 512;
constexpr long kHoldAtFrame = 100;

double ResidentKiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024;
}

const bench::BenchRecording& Recording() {
    static const bench::BenchRecording recording(500);
    return recording;
}

// Holds every playing player inside its frame callback until the memory is read.
class Gate {
public:
    explicit Gate(std::size_t players) : m_players(players) {}

    static void OnFrame(_DECODEINFO* /*info*/, void* /*data*/, int /*length*/, void* user) {
        auto* holder = static_cast<std::pair<Gate*, long>*>(user);
        if (++holder->second != kHoldAtFrame) return;
        Gate& gate = *holder->first;
        std::unique_lock lock(gate.m_lock);
        ++gate.m_arrived;
        gate.m_changed.notify_all();
        gate.m_changed.wait(lock, [&] { return gate.m_open; });
    }
    void WaitForAll() {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_arrived == m_players; });
    }
    void Open() {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::size_t m_players;
    std::size_t m_arrived = 0;
    bool m_open = false;
};

double MeasurePerPlayer(std::size_t count, bool playing) {
    Recording();
    // One player first: what every process pays once (the libraries' own state).
    {
        LocalPlayerInterface warmUp;
        warmUp.Open(Recording().Path());
    }
    const double before = ResidentKiB();
    Gate gate(count);
    std::vector<std::pair<Gate*, long>> holders(count, {&gate, 0});
    std::vector<std::unique_ptr<LocalPlayerInterface>> players;
    for (std::size_t i = 0; i < count; ++i) {
        players.push_back(std::make_unique<LocalPlayerInterface>());
        LocalPlayerInterface& p = *players.back();
        p.Open(Recording().Path());
        p.InitModel(true, false);
        p.SetSendFrameCallBack(&Gate::OnFrame, &holders[i]);
        if (playing) p.Play();
    }
    if (playing) gate.WaitForAll();
    const double perPlayer = (ResidentKiB() - before) / static_cast<double>(count);
    gate.Open();
    for (auto& player : players) player->Stop();
    players.clear();
    return perPlayer;
}

double InChild(std::size_t count, bool playing) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const double figure = MeasurePerPlayer(count, playing);
        const ssize_t written = write(channel[1], &figure, sizeof figure);
        _exit(written == sizeof figure ? 0 : 1);
    }
    close(channel[1]);
    double figure = -1;
    if (child < 0 || read(channel[0], &figure, sizeof figure) != sizeof figure) figure = -1;
    close(channel[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return figure;
}

void BM_ResidentPerPlayer(benchmark::State& state, bool playing) {
    double figure = 0;
    for (auto _ : state) figure = InChild(static_cast<std::size_t>(state.range(0)), playing);
    if (figure < 0) state.SkipWithError("the measuring process failed");
    bench::Report(state, figure, playing ? kPlayingKiB : kBeforePlayingKiB, "KiB");
}
BENCHMARK_CAPTURE(BM_ResidentPerPlayer, beforePlaying, false)
    ->Name("ResidentPerPlayer/beforePlaying")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ResidentPerPlayer, playing20KB, true)
    ->Name("ResidentPerPlayer/playing20KB")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

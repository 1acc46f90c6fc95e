// What idle players cost: the process's CPU time while 1, 64 and 256 opened
// players wait, over 2 s, as a share of one core.
#include <time.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.h"

namespace {

constexpr double kTargetPercent = 1.0;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_IdlePlayersCpu(benchmark::State& state) {
    static const bench::BenchRecording recording(50);
    const auto count = static_cast<std::size_t>(state.range(0));
    double percent = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<LocalPlayerInterface>> players;
        for (std::size_t i = 0; i < count; ++i) {
            players.push_back(std::make_unique<LocalPlayerInterface>());
            players.back()->Open(recording.Path());
            // Played a frame and paused: idle as a video wall's players are.
            players.back()->PlayOneFrame();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        percent = (ProcessCpuSeconds() - cpuBefore) / wall * 100;
    }
    bench::Report(state, percent, kTargetPercent, "% of one core");
}
BENCHMARK(BM_IdlePlayersCpu)
    ->Name("IdlePlayersCpu")
    ->Arg(1)
    ->Arg(64)
    ->Arg(256)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

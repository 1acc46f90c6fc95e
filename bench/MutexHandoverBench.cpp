// What a control call pays for the job mutex: uncontended, and while the
// frame pump lets it go and takes it again at once on every turn.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "PumpThread.h"
#include "platform/Platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the pump's first turns, so that every measurement meets it running.
class Pump : public threadtest::PumpThread {
public:
    Pump(HANDLE mutex, std::chrono::microseconds spin, DWORD sleepMilliseconds)
        : PumpThread(mutex, spin, sleepMilliseconds) {
        while (Turns() < 2) std::this_thread::yield();
    }
};

void BM_UncontendedTakeRelease(benchmark::State& state) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    for (auto _ : state) {
        WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
}
BENCHMARK(BM_UncontendedTakeRelease);

// Time from a control thread's request to its grant, and the pump turns
// that began in between. Control calls come now and then: each request
// follows a pause of 1 to `pauses` ms, so it lands at varying points of a turn.
void MeasureRequests(benchmark::State& state, std::chrono::microseconds spin, DWORD sleep,
                     DWORD pauses) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    long turns = 0;
    DWORD request = 0;
    {
        Pump pump(mutex, spin, sleep);
        for (auto _ : state) {
            Sleep(1 + request++ % pauses);
            const long before = pump.Turns();
            const Clock::time_point asked = Clock::now();
            WaitForSingleObject(mutex, INFINITE);
            const Clock::time_point granted = Clock::now();
            turns += pump.Turns() - before;
            ReleaseMutex(mutex);
            state.SetIterationTime(std::chrono::duration<double>(granted - asked).count());
        }
    }
    CloseHandle(mutex);
    state.counters["pump_turns"] =
        benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
}

// Argument: microseconds the pump holds the mutex per turn (0: none at all).
void BM_RequestWhilePumpPlays(benchmark::State& state) {
    MeasureRequests(state, std::chrono::microseconds(state.range(0)), 0, 1);
}
BENCHMARK(BM_RequestWhilePumpPlays)
    ->Arg(0)
    ->Arg(20)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A pump that holds the mutex through a 10 ms sleep, as idle turns once did.
void BM_RequestWhilePumpIdles(benchmark::State& state) {
    MeasureRequests(state, std::chrono::microseconds(0), 10, 10);
}
BENCHMARK(BM_RequestWhilePumpIdles)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

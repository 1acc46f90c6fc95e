// Heap allocations per frame while playing 20 KB records: counted over a
// thousand frames in the middle of playback, through the send-frame callback
// and through our decoder library unpaced. Every malloc of the process is
// counted, the C++ library's operator new included.
#include <atomic>
#include <cstddef>

#include "BenchSupport.h"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LOCALPLAYER_COUNTS_ALLOCATIONS 1
#endif

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

#if defined(LOCALPLAYER_COUNTS_ALLOCATIONS)
// glibc lets a program replace malloc; these forward to its own.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void free(void* pointer) { __libc_free(pointer); }
}
#endif

namespace {

constexpr long kFirstCounted = 200;
constexpr long kCounted = 1000;

// Notes the allocation count at two frames of the middle of playback.
struct FrameCounter {
    std::atomic<long> frames{0};
    long atFirst = 0;
    long atLast = 0;

    void Count() {
        const long frame = ++frames;
        if (frame == kFirstCounted) atFirst = g_allocations.load();
        if (frame == kFirstCounted + kCounted) atLast = g_allocations.load();
    }
    static void OnFrame(_DECODEINFO* /*info*/, void* /*data*/, int /*length*/, void* user) {
        static_cast<FrameCounter*>(user)->Count();
    }
};

struct Counted {
    FrameCounter* counter;
    bench::EndWaiter* end;
};

void OnProcess(PlayState state, long long time, void* user) {
    auto* counted = static_cast<Counted*>(user);
    if (state == PLAYSTATE_PROGRESS) counted->counter->Count();
    bench::EndWaiter::OnProcess(state, time, counted->end);
}

void BM_AllocationsPerFrame(benchmark::State& state, bool toDecoder) {
    static const bench::BenchRecording recording(kFirstCounted + kCounted + 100);
    double perFrame = 0;
    for (auto _ : state) {
        FrameCounter counter;
        bench::EndWaiter end;
        Counted counted{&counter, &end};
        LocalPlayerInterface player;
        player.Open(recording.Path());
        if (toDecoder) {
            player.InitModel(true, true);
            static int window;
            player.SetWindowHwnd(reinterpret_cast<HWND>(&window));
            player.SetSpeed(bench::kUnpacedSpeed);
            player.SetProcessCallBack(OnProcess, &counted);
        } else {
            player.InitModel(true, false);
            player.SetSendFrameCallBack(&FrameCounter::OnFrame, &counter);
            player.SetProcessCallBack(&bench::EndWaiter::OnProcess, &end);
        }
        player.Play();
        end.Wait();
        perFrame = static_cast<double>(counter.atLast - counter.atFirst) / kCounted;
    }
#if !defined(LOCALPLAYER_COUNTS_ALLOCATIONS)
    state.SkipWithError("allocations are counted only in builds without a sanitizer, on glibc");
#endif
    bench::Report(state, perFrame, 0, "allocations/frame");
}
BENCHMARK_CAPTURE(BM_AllocationsPerFrame, sendFrameCallback, false)
    ->Name("AllocationsPerFrame/sendFrameCallback")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AllocationsPerFrame, decoder, true)
    ->Name("AllocationsPerFrame/decoder")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

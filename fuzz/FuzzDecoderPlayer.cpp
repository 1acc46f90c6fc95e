// Fuzzes the real decoder library through the player: the input is opened as
// a recording and played flat out to its end with decoding on, every payload
// going into FFmpeg's decoders and its sound into SDL's (dummy) device.
// Besides the sanitizers, playback must end, with exactly one end report.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "FuzzSupport.h"
#include "LocalPlayerInterface.h"

namespace {

constexpr std::chrono::seconds kEndTimeout{60};
constexpr int kSpeedUnpaced = 100;

struct Ends {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

void OnProcess(PlayState state, long long, void* user) {
    Ends& ends = *static_cast<Ends*>(user);
    if (state != PLAYSTATE_END) return;
    std::lock_guard<std::mutex> lock(ends.mutex);
    ++ends.count;
    ends.ended.notify_all();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // No sound card is needed, nor wanted.
    static const int quiet = setenv("SDL_AUDIODRIVER", "dummy", 0);
    static_cast<void>(quiet);
    const fuzz::Recording recording = fuzz::WriteRecording(data, size);
    Ends ends;
    {
        LocalPlayerInterface player;
        if (player.Open(recording.path.c_str()) != PLAY_OK) return 0;
        player.SetProcessCallBack(OnProcess, &ends);
        FUZZ_CHECK(player.InitModel(true, true), "a decoder instance is made");
        FUZZ_CHECK(player.SetSpeed(kSpeedUnpaced) == PLAY_OK, "unpaced playback is a speed");
        FUZZ_CHECK(player.SetAudio(1) == PLAY_OK, "sound turns on");
        player.Play();
        std::unique_lock<std::mutex> lock(ends.mutex);
        FUZZ_CHECK(ends.ended.wait_for(lock, kEndTimeout, [&] { return ends.count > 0; }),
                   "playback ends with an end report");
    }
    std::lock_guard<std::mutex> lock(ends.mutex);
    FUZZ_CHECK(ends.count == 1, "exactly one end report");
    return 0;
}

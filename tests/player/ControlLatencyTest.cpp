// Control calls made while the pump runs. The playing pump releases the job
// mutex and asks for it again at once, every turn; the mutex goes to a
// waiting control call on release, so each call gets in within a few turns.
// A mutex that lets the pump win keeps the calls waiting for thousands of
// turns, or for ever. The idle pump holds nothing while it waits.
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>

#include "PlayerTestSupport.h"

namespace player_test {
namespace {

struct ControlCall {
    const char* name;
    std::function<void(LocalPlayerInterface&)> call;
};

const std::vector<ControlCall>& ControlCalls() {
    static const std::vector<ControlCall> calls = {
        {"SetAudioVolume", [](LocalPlayerInterface& p) { EXPECT_EQ(p.SetAudioVolume(50), 0); }},
        {"GetAudioVolume",
         [](LocalPlayerInterface& p) {
             long volume = 0;
             EXPECT_EQ(p.GetAudioVolume(volume), 0);
         }},
        {"Pause", [](LocalPlayerInterface& p) { EXPECT_EQ(p.Pause(), 0); }},
    };
    return calls;
}

class ControlLatencyTest : public PlayerTest {
protected:
    static void CountTurn(PlayState state, long long /*time*/, void* userData) {
        auto* test = static_cast<ControlLatencyTest*>(userData);
        if (state == PLAYSTATE_PROGRESS) ++test->m_turns;
    }
    static void Discard(_DECODEINFO*, void*, int, void*) {}

    // Frames go to the host, so nothing records them; the instance stays for
    // the volume calls.
    void OpenWithInstance(LocalPlayerInterface& player, int frames) {
        ASSERT_EQ(player.Open(WriteChunked(Chunked(Frames(frames))).c_str()), PLAY_OK);
        ASSERT_TRUE(player.InitModel(false, true));
        ASSERT_TRUE(player.InitModel(false, false));
        ASSERT_EQ(player.SetSendFrameCallBack(Discard, nullptr), PLAY_OK);
        player.SetProcessCallBack(CountTurn, this);
    }

    std::atomic<long> m_turns{0};
};

TEST_F(ControlLatencyTest, CallsWhileThePumpPlaysFlatOutWaitAFewTurns) {
    constexpr int kFrames = 400000;
    constexpr int kRepeats = 40;
    LocalPlayerInterface player;
    ASSERT_NO_FATAL_FAILURE(OpenWithInstance(player, kFrames));
    for (const ControlCall& control : ControlCalls()) {
        SCOPED_TRACE(control.name);
        ASSERT_EQ(player.Play(), PLAY_OK);
        std::vector<long> waited;
        for (int i = 0; i < kRepeats; ++i) {
            const long before = m_turns.load();
            control.call(player);
            waited.push_back(m_turns.load() - before);
            ASSERT_EQ(player.Play(), PLAY_OK);
        }
        // The median stands firm when the asking thread is descheduled now
        // and then on a loaded machine.
        std::nth_element(waited.begin(), waited.begin() + kRepeats / 2, waited.end());
        EXPECT_LE(waited[kRepeats / 2], 3);
    }
    EXPECT_LT(m_turns.load(), kFrames) << "playback ended before the calls were made";
    EXPECT_EQ(player.Stop(), PLAY_OK);
}

TEST_F(ControlLatencyTest, CallsWhileThePumpIdlesReturn) {
    constexpr int kRepeats = 20;
    LocalPlayerInterface player;
    ASSERT_NO_FATAL_FAILURE(OpenWithInstance(player, 1));
    auto calls = std::async(std::launch::async, [&player] {
        for (const ControlCall& control : ControlCalls()) {
            for (int i = 0; i < kRepeats; ++i) control.call(player);
        }
        player.Stop();
    });
    ASSERT_EQ(calls.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "control calls starved by the idle pump";
    EXPECT_EQ(m_turns.load(), 0);
}

}  // namespace
}  // namespace player_test

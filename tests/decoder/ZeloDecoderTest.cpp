// Our replacement decoder library: the results the player relies on, the state
// kept per instance, and pacing that neither races nor stalls.
#include "ZeloDecoder.h"

#if defined(ZELO_TEST_X11_WINDOWS)
#include "TestWindow.h"
#include "XvfbServer.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Lies outside the steps of -16 to 16. SpeedAcceptsStepsAndUnpacedOnly checks that its neighbours
// 99 and 101 are refused.
constexpr int kSpeedUnpaced = 100;

#if defined(ZELO_TEST_X11_WINDOWS)
// The decoding library draws into real X11 windows and refuses others.
HWND SomeWindow() {
    // The server must be up before the window is made. The window is static, so the first call
    // creates it and later calls return the same one.
    test_support::XvfbServer::Shared();
    static test_support::TestWindow window(64, 48);
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.Id()));
}
#elif defined(_WIN32) && defined(ZELO_TEST_WIN32_WINDOWS)
// The decoding library draws into real Win32 windows and refuses others.
HWND SomeWindow() {
    static HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                         GetModuleHandleA(nullptr), nullptr);
    return window;
}
#else
// The address of a static variable serves as a non-null handle. It is no window, so this does only
// for a library that never looks behind the handle.
HWND SomeWindow() {
    static int window;
    return reinterpret_cast<HWND>(&window);
}
#endif

// Four arbitrary bytes, not an encoded picture. The tests check that frames are accepted and
// paced, not what they decode to.
const unsigned char kPayload[4] = {1, 2, 3, 4};

// Every call on one handle; each must fail for a handle the library does not know.
struct NamedCall {
    std::string name;
    std::function<int(int)> call;
};

// The arguments besides the handle are acceptable ones, so a 0 for an unknown handle is down to
// the handle. KnownHandleSucceedsButCapturesNothing proves this by expecting 1 for the same calls,
// apart from the capture. It runs them in this order on one instance, so the window is set and
// play started before frames are sent.
std::vector<NamedCall> AllCallsOnHandle() {
    return {
        {"ReleaseInstance", [](int h) { return ZELO_ReleaseInstance(h); }},
        {"InitPlayInstance", [](int h) { return ZELO_InitPlayInstance(h, SomeWindow()); }},
        {"StartPlayStream", [](int h) { return ZELO_StartPlayStream(h); }},
        {"SetAudioParam", [](int h) { return ZELO_SetAudioParam(h, 1, 8000, 1, 0, 16); }},
        {"SetAudio", [](int h) { return ZELO_SetAudio(h, 1); }},
        {"SetVolume", [](int h) { return ZELO_SetVolume(h, 50); }},
        {"GetVolume",
         [](int h) {
             // No valid volume is -7, so a library that writes through the pointer although it
             // fails is noticed.
             long volume = -7;
             const int result = ZELO_GetVolume(h, &volume);
             if (result == 0) {
                 EXPECT_EQ(volume, -7) << "filled on failure";
             }
             return result;
         }},
        {"SetSpeed", [](int h) { return ZELO_SetSpeed(h, 1); }},
        {"NotifySeek", [](int h) { return ZELO_NotifySeek(h, 0, 0); }},
        {"SendVideoFrame",
         [](int h) { return ZELO_SendVideoFrame(h, kPayload, 4, 0, 0, 0, 100, 0, 0); }},
        {"SendAudioFrame", [](int h) { return ZELO_SendAudioFrame(h, kPayload, 4, 100, 0, 0); }},
        {"CaptureBitmap", [](int h) { return ZELO_CaptureBitmap(h, "snap.bmp"); }},
        {"SetDigitalZoom", [](int h) { return ZELO_SetDigitalZoom(h, 0, 0, 10, 10); }},
    };
}

// Each handle is released before the next is made, so a library that hands out freed handles again
// fails at the insert.
TEST(ZeloDecoderHandles, AreNonZeroAndNeverReused) {
    std::set<int> seen;
    for (int i = 0; i < 5; ++i) {
        const int handle = ZELO_CreateInstance(1, 2);
        EXPECT_NE(handle, 0);
        EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " given twice";
        EXPECT_EQ(ZELO_ReleaseInstance(handle), 1);
    }
}

// Covers zero, a negative number, a handle that was once valid and one never given out. One
// instance stays live throughout, so a library that falls back to whatever instance is open fails
// too.
TEST(ZeloDecoderHandles, UnknownHandlesFailEveryCall) {
    const int released = ZELO_CreateInstance(1, 2);
    ASSERT_EQ(ZELO_ReleaseInstance(released), 1);
    const int live = ZELO_CreateInstance(1, 2);
    for (int handle : {0, -1, released, live + 1000}) {
        for (const NamedCall& c : AllCallsOnHandle()) {
            SCOPED_TRACE(c.name + " on handle " + std::to_string(handle));
            EXPECT_EQ(c.call(handle), 0);
        }
    }
    EXPECT_EQ(ZELO_ReleaseInstance(live), 1);
}

TEST(ZeloDecoderHandles, KnownHandleSucceedsButCapturesNothing) {
    const int handle = ZELO_CreateInstance(1, 2);
    for (const NamedCall& c : AllCallsOnHandle()) {
        // Releasing first would make every later call meet a dead handle; the release is checked
        // after the loop instead.
        if (c.name == "ReleaseInstance") continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(handle), c.name == "CaptureBitmap" ? 0 : 1);
    }
    EXPECT_EQ(ZELO_ReleaseInstance(handle), 1);
}

// Gives each test a new instance, so volume, speed and pacing state do not carry over from one
// test to the next.
class ZeloDecoderInstance : public ::testing::Test {
protected:
    void SetUp() override { m_handle = ZELO_CreateInstance(1, 2); }
    void TearDown() override { ZELO_ReleaseInstance(m_handle); }
    int m_handle = 0;
};

TEST_F(ZeloDecoderInstance, InitPlayInstanceNeedsAWindow) {
    EXPECT_EQ(ZELO_InitPlayInstance(m_handle, nullptr), 0);
    EXPECT_EQ(ZELO_InitPlayInstance(m_handle, SomeWindow()), 1);
}

TEST_F(ZeloDecoderInstance, VolumeKeepsTheLastValueInRange) {
    struct Case {
        long set;
        int result;
        long readBack;
    };
    // The order matters, as all cases run on one instance and a refused value must leave the one
    // before it. After 100, both 101 and -1 read back 100; after 37, 1000 reads back 37.
    const Case cases[] = {{0, 1, 0},    {100, 1, 100}, {101, 0, 100},
                          {-1, 0, 100}, {37, 1, 37},   {1000, 0, 37}};
    for (const Case& c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.set));
        EXPECT_EQ(ZELO_SetVolume(m_handle, c.set), c.result);
        // Starts out of range, so a volume that is never written cannot pass for a valid one.
        long volume = -1;
        EXPECT_EQ(ZELO_GetVolume(m_handle, &volume), 1);
        EXPECT_EQ(volume, c.readBack);
    }
    EXPECT_EQ(ZELO_GetVolume(m_handle, nullptr), 0);
}

// Both volumes are set before either is read. A volume shared between instances would then read 90
// for both.
TEST_F(ZeloDecoderInstance, VolumeBelongsToItsInstance) {
    const int other = ZELO_CreateInstance(1, 2);
    ASSERT_EQ(ZELO_SetVolume(m_handle, 10), 1);
    ASSERT_EQ(ZELO_SetVolume(other, 90), 1);
    long mine = -1;
    long theirs = -1;
    EXPECT_EQ(ZELO_GetVolume(m_handle, &mine), 1);
    EXPECT_EQ(ZELO_GetVolume(other, &theirs), 1);
    EXPECT_EQ(mine, 10);
    EXPECT_EQ(theirs, 90);
    EXPECT_EQ(ZELO_ReleaseInstance(other), 1);
}

TEST_F(ZeloDecoderInstance, SpeedAcceptsStepsAndUnpacedOnly) {
    for (int speed : {0, 1, -1, 16, -16, kSpeedUnpaced}) {
        EXPECT_EQ(ZELO_SetSpeed(m_handle, speed), 1) << speed;
    }
    for (int speed : {17, -17, 99, 101}) {
        EXPECT_EQ(ZELO_SetSpeed(m_handle, speed), 0) << speed;
    }
}

// A null payload with a positive length and a real payload with a negative length are each
// refused, for video and audio alike.
TEST_F(ZeloDecoderInstance, FramesNeedTheirBytes) {
    EXPECT_EQ(ZELO_SendVideoFrame(m_handle, nullptr, 4, 0, 0, 0, 100, 0, 0), 0);
    EXPECT_EQ(ZELO_SendAudioFrame(m_handle, nullptr, 4, 100, 0, 0), 0);
    EXPECT_EQ(ZELO_SendVideoFrame(m_handle, kPayload, -1, 0, 0, 0, 100, 0, 0), 0);
    EXPECT_EQ(ZELO_SendAudioFrame(m_handle, kPayload, -1, 100, 0, 0), 0);
}

// Seconds that a run of video frames, given as (timeSec, timeMs), takes.
double SecondsToSend(int handle, const std::vector<std::pair<int, int>>& times) {
    const Clock::time_point start = Clock::now();
    for (const auto& [sec, ms] : times) {
        // Pacing happens inside this call, which blocks the caller, so the time the loop takes is
        // the time the library waited.
        EXPECT_EQ(ZELO_SendVideoFrame(handle, kPayload, 4, 0, 0, 0, sec, ms, 0), 1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The stamps are a second apart, so 1000 frames paced at normal speed would take over 16 minutes.
// Three seconds leave room for a slow machine.
TEST_F(ZeloDecoderInstance, UnpacedSpeedNeverWaits) {
    ASSERT_EQ(ZELO_SetSpeed(m_handle, kSpeedUnpaced), 1);
    std::vector<std::pair<int, int>> times;
    for (int i = 0; i < 1000; ++i) times.emplace_back(1000 + i, 0);
    EXPECT_LT(SecondsToSend(m_handle, times), 3.0);
}

// Jumps and slow speeds cost at most a short wait per frame, never the gap.
TEST_F(ZeloDecoderInstance, NoFrameWaitsOutAGap) {
    struct Case {
        const char* name;
        int speed;
        std::vector<std::pair<int, int>> times;
    };
    const int hours = 3 * 3600;
    // The cases share an instance, so the first frame of each also jumps from the last of the case
    // before. From INT32_MIN to INT32_MAX is 4294967295 seconds, more than a 32-bit difference can
    // hold.
    const Case cases[] = {
        {"gap of hours", 0, {{1000, 0}, {1000 + hours, 0}, {1000 + hours, 40}}},
        {"backwards", 0, {{1000 + hours, 0}, {1000, 0}, {1000, 40}}},
        {"slowest speed", -16, {{1000, 0}, {1001, 0}, {1002, 0}, {1003, 0}}},
        {"time at the limits", 0, {{INT32_MIN, 0}, {INT32_MAX, 999}, {INT32_MIN, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ZELO_SetSpeed(m_handle, c.speed), 1);
        // Allows two seconds a frame. The gap of hours has three frames and so a limit of 6
        // seconds, where waiting out the gap would take 10800.
        EXPECT_LT(SecondsToSend(m_handle, c.times), 2.0 * static_cast<double>(c.times.size()));
    }
}

// Lower bounds only: a sleep never ends early, so these cannot flake.
TEST_F(ZeloDecoderInstance, PacesVideoByTimeStampAndSpeed) {
    struct Case {
        const char* name;
        int speed;
        int stepMs;
        double atLeastSeconds;
    };
    // Five steps each: 500 ms of wall time, whatever the speed.
    const Case cases[] = {{"normal", 0, 100, 0.4}, {"half speed", -1, 50, 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ZELO_SetSpeed(m_handle, c.speed), 1);
        std::vector<std::pair<int, int>> times;
        // Six frames make five steps, as the first only sets the starting point. At 100 ms a step,
        // the last frame has second 5000 and 500 ms.
        for (int i = 0; i <= 5; ++i)
            times.emplace_back(5000 + i * c.stepMs / 1000, i * c.stepMs % 1000);
        // The bound is 100 ms below the expected 500 ms. Half speed stretches its 50 ms steps to
        // 100 ms, so both cases share it.
        EXPECT_GE(SecondsToSend(m_handle, times), c.atLeastSeconds);
    }
}

// At one second a step, paced audio would take 99 seconds. The loop keeps its own time because
// SecondsToSend sends video.
TEST_F(ZeloDecoderInstance, AudioIsNotPaced) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ZELO_SendAudioFrame(m_handle, kPayload, 4, 7000 + i, 0, 0), 1);
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
}

}  // namespace

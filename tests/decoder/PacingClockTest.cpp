// The pacing of frames by their times against a wall clock that the test
// moves itself: each frame is shown once its wait is over, so the waits are
// exact and the cases run without sleeping.
#include "PacingClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = PacingClock::Clock;

// One step of a simulated playback, run in order against a single clock, so what a frame is
// expected to wait depends on those before it.
struct Frame {
    // Only a stamp to compare with other stamps: it may step back or be negative, as -920 and
    // -1000 are below.
    std::int64_t ms;
    // The host hands the frame over this much after the previous one was shown.
    std::chrono::milliseconds lateBy;
    // Counted from the hand-over, after lateBy has already passed.
    std::chrono::milliseconds expectedWait;
};

struct PacingCase {
    std::string name;
    // Goes to SetSpeed unchanged: at 0, stamps 40 ms apart wait 40 ms, at 1 they wait 20 ms.
    int speed;
    std::vector<Frame> frames;
};

// A lone outlier waits nothing and leaves the line intact: after 80 and 5080, stamp 120 still
// waits 40 ms. When the stamps stay at the new place, they are timed from there: 3600000 waits
// nothing, 3600040 waits 40 ms. After a 500 ms stall frame 80 waits nothing, and 120 gets its full
// 40 ms instead of being hurried.
std::vector<PacingCase> Cases() {
    return {
        {"SteadyFrames", 0, {{0, 0ms, 0ms}, {40, 0ms, 40ms}, {80, 0ms, 40ms}, {120, 0ms, 40ms}}},
        {"TwiceAsFast", 1, {{0, 0ms, 0ms}, {40, 0ms, 20ms}, {80, 0ms, 20ms}}},
        {"OneFrameStampedEarly",
         0,
         {{0, 0ms, 0ms},
          {40, 0ms, 40ms},
          {80, 0ms, 40ms},
          {-920, 0ms, 0ms},
          {120, 0ms, 40ms},
          {160, 0ms, 40ms}}},
        {"OneFrameStampedLate",
         0,
         {{0, 0ms, 0ms},
          {40, 0ms, 40ms},
          {80, 0ms, 40ms},
          {5080, 0ms, 0ms},
          {120, 0ms, 40ms},
          {160, 0ms, 40ms}}},
        {"AGapOfAnHourIsNotWaitedOut",
         0,
         {{0, 0ms, 0ms},
          {40, 0ms, 40ms},
          {3600000, 0ms, 0ms},
          {3600040, 0ms, 40ms},
          {3600080, 0ms, 40ms}}},
        {"TimesThatStepBackForGood",
         0,
         {{0, 0ms, 0ms}, {40, 0ms, 40ms}, {-1000, 0ms, 0ms}, {-960, 0ms, 40ms}, {-920, 0ms, 40ms}}},
        {"AStalledHostIsNotCaughtUpWith",
         0,
         {{0, 0ms, 0ms}, {40, 0ms, 40ms}, {80, 500ms, 0ms}, {120, 0ms, 40ms}, {160, 0ms, 40ms}}},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes of the struct.
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class PacingClockTest : public ::testing::TestWithParam<PacingCase> {};

TEST_P(PacingClockTest, WaitsForEachFrameInLineAndNeverForAnOutlier) {
    const PacingCase& c = GetParam();
    PacingClock clock;
    ASSERT_TRUE(clock.SetSpeed(c.speed));
    Clock::time_point now{};
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        const Frame& frame = c.frames[i];
        now += frame.lateBy;
        const Clock::duration wait = clock.Pace(frame.ms, now);
        const double waitMs = std::chrono::duration<double, std::milli>(wait).count();
        EXPECT_NEAR(waitMs, static_cast<double>(frame.expectedWait.count()), 0.01)
            << "frame " << i << " at " << frame.ms << " ms";
        // Stands in for the sleep: the next frame's lateBy counts from the moment this one is
        // shown.
        now += wait;
    }
}

// The case names become test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, PacingClockTest, ::testing::ValuesIn(Cases()),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(PacingClockTest, UnpacedFramesNeverWait) {
    PacingClock clock;
    ASSERT_TRUE(clock.SetSpeed(PacingClock::kSpeedUnpaced));
    const Clock::time_point now{};
    EXPECT_EQ(clock.Pace(0, now), Clock::duration::zero());
    EXPECT_EQ(clock.Pace(10000, now), Clock::duration::zero());
}

}  // namespace

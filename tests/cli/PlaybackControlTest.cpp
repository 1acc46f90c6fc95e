// The window's pieces that need no window: speed factors as people give
// them, and which frame record the player's reports name.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "PlaybackPosition.h"
#include "SpeedFactor.h"

namespace {

using localplayer::PlaybackPosition;

TEST(SpeedFactorTest, TakesPowersOfTwoFromASixteenthToSixteen) {
    const struct {
        const char* text;
        std::optional<int> step;
    } cases[] = {
        {"1", 0},     {"2", 1},    {"16", 4},   {"0.5", -1}, {"0.0625", -4},
        {"1/4", -2},  {"4/2", 1},  {"1.0", 0},  {"32", {}},  {"0.03125", {}},
        {"3", {}},    {"1.5", {}}, {"0", {}},   {"-2", {}},  {"", {}},
        {"fast", {}}, {"2x", {}},  {"1/0", {}}, {"/2", {}},  {"inf", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localplayer::SpeedStepOf(c.text), c.step) << c.text;
    }
}

TEST(SpeedFactorTest, WritesTheFactorBackAsItWasGiven) {
    const struct {
        int step;
        const char* text;
    } cases[] = {{0, "1"}, {1, "2"}, {4, "16"}, {-1, "0.5"}, {-4, "0.0625"}};
    for (const auto& c : cases) {
        EXPECT_EQ(localplayer::SpeedFactorText(c.step), c.text) << c.step;
        EXPECT_EQ(localplayer::SpeedStepOf(c.text), c.step) << c.text;
    }
}

TEST(PlaybackPositionTest, CountsRecordsFromWhereThePlayerWasPut) {
    PlaybackPosition position(100);
    position.Restart(0, 0, std::nullopt);
    EXPECT_EQ(position.Shown(0), std::nullopt) << "nothing before the first report";
    EXPECT_EQ(position.Shown(1), 0u);
    EXPECT_EQ(position.Shown(10), 9u);
    EXPECT_EQ(position.CountAt(99), 100);

    // A seek to record 50 after 10 reports: the picture before it stays
    // until the first report after the seek.
    position.Restart(50, 10, 9u);
    EXPECT_EQ(position.Shown(10), 9u);
    EXPECT_EQ(position.Shown(11), 50u);
    EXPECT_EQ(position.CountAt(99), 10 + 50);
    EXPECT_EQ(position.Shown(1000), 99u) << "never past the last record";
}

TEST(PlaybackPositionTest, AnEmptyRecordingShowsNothing) {
    PlaybackPosition position(0);
    position.Restart(0, 0, std::nullopt);
    EXPECT_EQ(position.Shown(3), std::nullopt);
}

}  // namespace

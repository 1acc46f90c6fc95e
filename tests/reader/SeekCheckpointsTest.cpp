#include "reader/SeekCheckpoints.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Places 10 bytes apart at most four at a time: video frames every 4 bytes
// from 100 on, frame k at k seconds.
SeekCheckpoints Walked(int frames) {
    SeekCheckpoints places(10, 4);
    places.CheckFileSize(1000);
    places.Start(5000, 100);
    for (int k = 1; k <= frames; ++k) places.Passed(100 + 4 * k, 1000 * k);
    return places;
}

TEST(SeekCheckpointsTest, ResumesAtTheLatestPlaceWhoseFramesAllLieBeforeTheTarget) {
    const SeekCheckpoints places = Walked(10);
    // Kept at 100 (0 s), 112 (3 s), 124 (6 s), 136 (9 s).
    ASSERT_EQ(places.Count(), 4u);
    EXPECT_EQ(places.ZeroPoint(), 5000);
    struct Case {
        std::int64_t target;
        std::int64_t position;
    } const cases[] = {{1, 100}, {3000, 100}, {3001, 112}, {6000, 112}, {9001, 136}, {99999, 136}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const SeekCheckpoint from = places.ResumeFor(c.target);
        EXPECT_EQ(from.position, c.position);
        EXPECT_LT(from.largestElapsed, c.target);
    }
}

TEST(SeekCheckpointsTest, KeepsEverySecondPlaceWhenFullAndSpacesLaterOnesWider) {
    // The place at 148 finds four kept: 100 and 124 stay, then 20 bytes apart.
    const SeekCheckpoints places = Walked(13);
    ASSERT_EQ(places.Count(), 3u);
    EXPECT_EQ(places.ResumeFor(3001).position, 100);
    EXPECT_EQ(places.ResumeFor(6001).position, 124);
    EXPECT_EQ(places.ResumeFor(12001).position, 148);
    EXPECT_EQ(places.ResumeFor(12001).largestElapsed, 12000);
    EXPECT_EQ(Walked(16).Count(), 3u);
    EXPECT_EQ(Walked(17).ResumeFor(99999).position, 168);
}

TEST(SeekCheckpointsTest, IgnoresWalksBehindWhatIsKnown) {
    SeekCheckpoints places = Walked(10);
    // A later walk from 100 passes the same frames with other elapsed times.
    for (int k = 1; k <= 9; ++k) places.Passed(100 + 4 * k, 0);
    EXPECT_EQ(places.Count(), 4u);
    EXPECT_EQ(places.ResumeFor(3001).position, 112);
}

TEST(SeekCheckpointsTest, ForgetsEverythingWhenTheFileIsShorterOrItsSizeUnknown) {
    for (const std::int64_t size : {std::int64_t{999}, std::int64_t{-1}}) {
        SCOPED_TRACE(size);
        SeekCheckpoints places = Walked(10);
        places.CheckFileSize(1000);
        places.CheckFileSize(2000);
        EXPECT_TRUE(places.Known());
        places.CheckFileSize(size);
        EXPECT_FALSE(places.Known());
        EXPECT_EQ(places.Count(), 0u);
    }
}

}  // namespace

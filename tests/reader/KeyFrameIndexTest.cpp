#include "reader/KeyFrameIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Video frames 10 bytes long from 100 on, frame k at k seconds except frame
// 4 stamped back at 1 s; key frames at 2, 4 and 6.
KeyFrameIndex Walked() {
    KeyFrameIndex index;
    index.CheckFileSize(1000);
    index.Start(5000, 110);
    std::int64_t largest = 0;
    for (int k = 1; k <= 7; ++k) {
        const std::int64_t elapsed = k == 4 ? 1000 : 1000 * k;
        largest = std::max(largest, elapsed);
        if (k % 2 == 0) index.AddKey({100 + 10 * k, elapsed, largest});
        index.Passed(110 + 10 * k, largest);
    }
    return index;
}

// The landing as position and elapsed time, {-1, -1} when there is none.
std::pair<std::int64_t, std::int64_t> Landing(const KeyFrameIndex& index, std::int64_t target) {
    const KeyFrameEntry* key = index.Find(target);
    if (key == nullptr) return {-1, -1};
    return {key->position, key->elapsed};
}

TEST(KeyFrameIndexTest, FindsTheFirstKeyFrameThatTheLargestTimeReachedTheTargetBy) {
    const KeyFrameIndex index = Walked();
    ASSERT_EQ(index.Count(), 3u);
    EXPECT_EQ(index.ZeroPoint(), 5000);
    struct Case {
        std::int64_t target;
        std::int64_t position;
        std::int64_t elapsed;
    } const cases[] = {{1, 120, 2000},    {2000, 120, 2000}, {2001, 140, 1000},
                       {3000, 140, 1000}, {3001, 160, 6000}, {6000, 160, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Landing(index, c.target), std::make_pair(c.position, c.elapsed));
    }
}

TEST(KeyFrameIndexTest, SendsTargetsBeyondItsKeyFramesOnFromWhereTheWalkStopped) {
    KeyFrameIndex index = Walked();
    EXPECT_EQ(index.Find(6001), nullptr);
    EXPECT_EQ(index.End(), 180);
    EXPECT_EQ(index.EndLargest(), 7000);
    // The recording grew: what was learned stays and the walk goes on.
    index.CheckFileSize(2000);
    index.AddKey({180, 8000, 8000});
    index.Passed(190, 8000);
    EXPECT_EQ(Landing(index, 6001).first, 180);
    EXPECT_EQ(Landing(index, 2001).first, 140);
}

TEST(KeyFrameIndexTest, ForgetsEverythingWhenTheFileIsShorterOrItsSizeUnknown) {
    for (const std::int64_t size : {std::int64_t{999}, std::int64_t{-1}}) {
        SCOPED_TRACE(size);
        KeyFrameIndex index = Walked();
        index.CheckFileSize(1000);
        EXPECT_TRUE(index.Known());
        index.CheckFileSize(size);
        EXPECT_FALSE(index.Known());
        EXPECT_EQ(index.Count(), 0u);
        EXPECT_EQ(index.Find(1), nullptr);
    }
}

}  // namespace

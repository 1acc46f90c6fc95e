/*
 * Checks how a pair of time bounds becomes a run of frame records, first against values worked out
 * by hand, then one implementation against another. FindRangeFrames, EmptyRangeText and
 * SeekSecondsBefore take the whole list and are tried on a small recording. RangeFinder is then
 * fed records one at a time until it declines more, and has to give the same answers as those
 * functions. The fixture keeps the time zone at UTC while each test runs, because the texts for
 * empty ranges spell out clock times.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ScopedTimeZone.h"
#include "time/RangeFinder.h"
#include "time/RangeFrames.h"

namespace localplayer {
namespace {

// A whole second, so an offset in milliseconds splits cleanly into the two time fields: 2500 adds
// 2 to the seconds and leaves 500 in the milliseconds.
constexpr long long kT = 1705305600000;  // 2024-01-15 08:00:00 UTC

// The offset is not set here; a test that tells records apart by it has to number them itself.
RecordInfo Record(long long ms, bool key, int video = 100) {
    RecordInfo r;
    r.timeSec = static_cast<int>((kT + ms) / 1000);
    r.timeMs = static_cast<int>((kT + ms) % 1000);
    r.keyFrame = key;
    r.videoLength = video;
    return r;
}

// Frames at 0, 0.5, 1, 2.5 and 3 s with key frames at 0 and 2.5 s, then a
// gap to 10 s and a last key frame there.
std::vector<RecordInfo> Records() {
    return {Record(0, true),    Record(500, false),  Record(1000, false),
            Record(2500, true), Record(3000, false), Record(10000, true)};
}

class RangeFramesTest : public ::testing::Test {
private:
    testsupport::ScopedTimeZone m_zone{testsupport::kUtc};
};

TEST_F(RangeFramesTest, FromTheFirstFrameAtOrAfterTheStartToBeforeTheEnd) {
    // Bounds are milliseconds after kT. A missing first means that no frame is expected, and end_
    // is then not looked at; otherwise end_ is the index one past the last frame.
    const struct {
        std::optional<long long> start;
        std::optional<long long> end;
        std::optional<std::size_t> first;
        std::size_t end_;
    } cases[] = {
        {std::nullopt, std::nullopt, 0, 6},
        {400, std::nullopt, 1, 6},  // between two frames
        {500, 1000, 1, 2},          // the end is left out
        {500, 1001, 1, 3},
        {std::nullopt, 1, 0, 1},
        {2000, 20000, 3, 6},            // across the gap
        {4000, 9000, std::nullopt, 0},  // inside it
        {10001, std::nullopt, std::nullopt, 0},
        {std::nullopt, 0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // The -1 only labels a missing bound in the failure output; the call below passes nullopt.
        SCOPED_TRACE(c.start.value_or(-1));
        SCOPED_TRACE(c.end.value_or(-1));
        const auto frames =
            FindRangeFrames(Records(), c.start ? std::optional(kT + *c.start) : std::nullopt,
                            c.end ? std::optional(kT + *c.end) : std::nullopt);
        ASSERT_EQ(frames.has_value(), c.first.has_value());
        if (frames) {
            EXPECT_EQ(frames->first, *c.first);
            EXPECT_EQ(frames->end, c.end_);
        }
    }
}

TEST_F(RangeFramesTest, AnEmptyRangeNamesTheGapOrTheSpan) {
    EXPECT_EQ(EmptyRangeText(Records(), kT + 4000, kT + 9000),
              "no frame from 2024-01-15 08:00:04.000 to before 2024-01-15 08:00:09.000: it lies in "
              "the gap between the frame at 2024-01-15 08:00:03.000 and the next, at 08:00:10.000");
    EXPECT_EQ(EmptyRangeText(Records(), kT + 10500, std::nullopt),
              "no frame at or after 2024-01-15 08:00:10.500: the frames span "
              "2024-01-15 08:00:00.000 .. 08:00:10.000");
    // The end is exclusive, so a range that ends exactly at the first frame's time holds nothing.
    EXPECT_EQ(EmptyRangeText(Records(), std::nullopt, kT),
              "no frame before 2024-01-15 08:00:00.000: the frames span "
              "2024-01-15 08:00:00.000 .. 08:00:10.000");
    EXPECT_EQ(EmptyRangeText({}, kT, std::nullopt),
              "no frame at or after 2024-01-15 08:00:00.000: the recording holds no whole frame "
              "record");
}

TEST_F(RangeFramesTest, TheSeekLandsAtOrBeforeTheFirstFrame) {
    const std::vector<RecordInfo> records = Records();
    // The key frame at 0 s is where playback starts: no seek.
    EXPECT_EQ(SeekSecondsBefore(records, 0), std::nullopt);
    // Record 2, at 1 s, still depends on the key frame at 0 s.
    EXPECT_EQ(SeekSecondsBefore(records, 2), std::nullopt);
    // The key frame at 2.5 s, in the second from 2 s.
    EXPECT_EQ(SeekSecondsBefore(records, 3), 2);
    EXPECT_EQ(SeekSecondsBefore(records, 4), 2);
    EXPECT_EQ(SeekSecondsBefore(records, 5), 10);
    // Times count from the first frame with enough video to count.
    std::vector<RecordInfo> late = records;
    // With record 0 too small and no longer a key frame, time zero moves to the frame at 0.5 s.
    // Record 2 then has no key frame at or before it, so there is no seek. Record 4 goes back to
    // the key frame at 2.5 s, which is 2.5 - 0.5 = 2 s in.
    late[0].videoLength = 10;
    late[0].keyFrame = false;
    EXPECT_EQ(SeekSecondsBefore(late, 2), std::nullopt);
    EXPECT_EQ(SeekSecondsBefore(late, 4), 2);
}

// The walk's finder against the list's functions, on recordings with gaps,
// times that step backwards, a first picture too small to count and none,
// for every pair of bounds around, on and between their records.
TEST_F(RangeFramesTest, TheWalkFindsWhatTheListOfEveryRecordGives) {
    std::vector<RecordInfo> backwards = Records();
    // The times now run 0, 0.5, 1, 2.5, 1.5, -2, 3, 10 and 2 s, so a later record can lie before
    // the start bound or before the first frame.
    backwards.insert(backwards.begin() + 4, {Record(1500, true), Record(-2000, false)});
    backwards.push_back(Record(2000, false));
    std::vector<RecordInfo> smallFirst = Records();
    smallFirst[0].videoLength = 10;
    const std::vector<std::vector<RecordInfo>> recordings = {Records(), backwards, smallFirst, {}};
    const std::optional<long long> bounds[] = {
        std::nullopt, -3000, 0, 1, 400, 500, 1000, 2000, 2500, 4000, 9999, 10000, 10001, 20000};
    for (std::size_t n = 0; n < recordings.size(); ++n) {
        std::vector<RecordInfo> records = recordings[n];
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Gives each record an offset of its own, so that comparing offsets further down
            // proves the same record was found, not merely one with the same time.
            records[i].offset = static_cast<std::int64_t>(i) * 1000;
        }
        for (const auto& start : bounds) {
            // The pairs include ends at or before their starts, which have to come out as empty
            // ranges in both ways.
            for (const auto& end : bounds) {
                const auto startMs = start ? std::optional(kT + *start) : std::nullopt;
                const auto endMs = end ? std::optional(kT + *end) : std::nullopt;
                SCOPED_TRACE(testing::Message()
                             << "recording " << n << ", from " << start.value_or(-1) << " to "
                             << end.value_or(-1));
                RangeFinder finder(startMs, endMs);
                for (const RecordInfo& r : records) {
                    // The finder may stop the walk early, so whatever it reports below rests only
                    // on the records it had taken by then.
                    if (!finder.Add(r)) break;
                }
                const auto frames = FindRangeFrames(records, startMs, endMs);
                ASSERT_EQ(finder.Frames().has_value(), frames.has_value());
                if (!frames) {
                    EXPECT_EQ(finder.EmptyText(), EmptyRangeText(records, startMs, endMs));
                    // For an empty range the finder must have got as far as the last record, since
                    // its time is expected here; with no records at all the time is 0.
                    EXPECT_EQ(finder.BackMs(), records.empty() ? 0 : records.back().TimeMs());
                    continue;
                }
                EXPECT_EQ(finder.Frames()->first, frames->first);
                EXPECT_EQ(finder.Frames()->end, frames->end);
                EXPECT_EQ(finder.ToTheEnd(), frames->end == records.size());
                EXPECT_EQ(finder.First()->offset, records[frames->first].offset);
                // A range that was found holds at least one record, so end - 1 is a valid index.
                EXPECT_EQ(finder.LastEnd(), records[frames->end - 1].End());
                EXPECT_EQ(finder.SeekSeconds(), SeekSecondsBefore(records, frames->first));
            }
        }
    }
}

}  // namespace
}  // namespace localplayer

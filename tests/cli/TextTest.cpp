/*
 * Compares formatted times, durations, positions, sizes and progress bars with the exact text
 * expected. Where a test has a table, its rows are tried in turn and the input goes into the
 * failure trace, so one wrong row does not hide the others. Tests that print a time of day use a
 * fixture that holds the zone at UTC. Frame totals are checked once after three calls of AddFrame
 * and once untouched, as fields, as a line and as JSON.
 */
#include <gtest/gtest.h>

#include "FrameReport.h"
#include "ProgressText.h"
#include "ScopedTimeZone.h"
#include "TimeText.h"

namespace localplayer {
namespace {

// Local times are checked in UTC; the zone is put back afterwards.
class UtcZone : public ::testing::Test {
private:
    // A member, so it is built before each test body and destroyed after it, even when an
    // assertion ends the body early.
    testsupport::ScopedTimeZone m_zone{testsupport::kUtc};
};

using TimeTextTest = UtcZone;

TEST_F(TimeTextTest, LocalTimesAndUnknownOnes) {
    EXPECT_EQ(FormatLocalTime(1705305600), "2024-01-15 08:00:00");
    EXPECT_EQ(FormatLocalTime(0), "1970-01-01 00:00:00");
    EXPECT_EQ(FormatLocalTime(-1), "unknown");
    // Milliseconds are padded to three digits: 5 gives ".005", not ".5".
    EXPECT_EQ(FormatLocalTimeMs(1705305674, 960), "2024-01-15 08:01:14.960");
    EXPECT_EQ(FormatLocalTimeMs(1705305674, 5), "2024-01-15 08:01:14.005");
    EXPECT_EQ(FormatClock(1705305675), "08:01:15");
    EXPECT_EQ(FormatClockMs(1705305674960), "08:01:14.960");
    EXPECT_EQ(FormatClockMs(1705305675005), "08:01:15.005");
    EXPECT_EQ(FormatClockMs(-1), "unknown");
}

// Hours are the largest unit and do not roll over into days: 90061 is 25 * 3600 + 61, hence
// "25h01m01s".
TEST(TextTest, Durations) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {{0, "0s"},          {59, "59s"},        {60, "1m00s"},        {75, "1m15s"},
                 {3600, "1h00m00s"}, {3723, "1h02m03s"}, {90061, "25h01m01s"}, {-1, "unknown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatDuration(c.seconds), c.text);
    }
}

// Unlike durations, positions may be negative. The sign has to come from the whole value: -500 ms
// has 0 whole seconds, which alone would lose the minus.
TEST(TextTest, Positions) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {7, "0:07"}, {725, "12:05"}, {3723, "1:02:03"}, {-5, "-0:05"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatPosition(c.seconds), c.text);
    }
    const struct {
        long long ms;
        const char* text;
    } msCases[] = {{0, "0:00.000"},
                   {7040, "0:07.040"},
                   {3723500, "1:02:03.500"},
                   {-500, "-0:00.500"},
                   {-5040, "-0:05.040"}};
    for (const auto& c : msCases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(FormatPositionMs(c.ms), c.text);
    }
}

// Units step by 1024, so 960000 / 1024 gives 937.5 KiB, while 1023 stays in plain bytes without a
// decimal.
TEST(TextTest, Sizes) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"},           {1023, "1023 B"},
                 {1024, "1.0 KiB"},    {960000, "937.5 KiB"},
                 {9023931, "8.6 MiB"}, {3ULL << 30, "3.0 GiB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatSize(c.bytes), c.text);
    }
}

// The head takes one of the 10 cells: 0.5 gives five "=", the head and four blanks. Only a full
// bar has no head, so 0.99 still shows one.
TEST(TextTest, ProgressBarIsHeldToItsWidth) {
    const struct {
        double fraction;
        const char* bar;
    } cases[] = {{0.0, "[>         ]"}, {0.5, "[=====>    ]"}, {0.99, "[=========>]"},
                 {1.0, "[==========]"}, {1.7, "[==========]"}, {-0.3, "[>         ]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(ProgressBar(c.fraction, 10), c.bar);
    }
}

TEST(TextTest, SpanFractionOfEmptyAndOutsideSpans) {
    EXPECT_DOUBLE_EQ(SpanFraction({100, 200}, 150), 0.5);
    EXPECT_DOUBLE_EQ(SpanFraction({100, 200}, 50), 0.0);
    EXPECT_DOUBLE_EQ(SpanFraction({100, 200}, 250), 1.0);
    // An empty span has length 0; dividing by it would give NaN instead of a fraction.
    EXPECT_DOUBLE_EQ(SpanFraction({100, 100}, 100), 0.0);
}

using ProgressTextTest = UtcZone;

// 1705305612480 lies 12.480 s after the span's start, and the span is 75 s long, hence "0:12.480 /
// 1:15". An empty span drops that part altogether, and section 0 reads "no section".
TEST_F(ProgressTextTest, PlayLineShowsTimePositionFramesAndSection) {
    EXPECT_EQ(PlayProgressText({1705305612480, 313, 1, {1705305600, 1705305675}}),
              "08:00:12.480  0:12.480 / 1:15  frame 313  section 1");
    EXPECT_EQ(PlayProgressText({1705305645000, 1000, 0, {1705305600, 1705305675}}),
              "08:00:45.000  0:45.000 / 1:15  frame 1000  no section");
    EXPECT_EQ(PlayProgressText({1705305612040, 3, 2, {}}), "08:00:12.040  frame 3  section 2");
}

TEST(FrameTotalsTest, CountsFramesBytesAndTimes) {
    // Times join seconds and milliseconds: 1000 and 960 give 1000960, 1002 and 40 give 1002040,
    // 1.080 s apart. Both -1 and -2 count as outside.
    FrameTotals totals;
    AddFrame(totals, {1, 1000, 960, 30000, 640, 0, 0, 0, 1});
    AddFrame(totals, {2, 1001, 0, 0, 640, 0, 0, 0, -1});
    AddFrame(totals, {3, 1002, 40, 5000, 0, 0, 0, 0, -2});
    EXPECT_EQ(totals.frames, 3);
    EXPECT_EQ(totals.videoFrames, 2);
    EXPECT_EQ(totals.audioFrames, 2);
    EXPECT_EQ(totals.outsideSections, 2);
    EXPECT_EQ(totals.videoBytes, 35000u);
    EXPECT_EQ(totals.audioBytes, 1280u);
    EXPECT_EQ(totals.firstMs, 1000960);
    EXPECT_EQ(totals.lastMs, 1002040);
    EXPECT_EQ(TotalsLine(totals),
              "total: 3 frames (2 with video, 2 with audio, 2 outside every section), "
              "video 35000 bytes, audio 1280 bytes, 1.080 s from first to last");
}

// Without frames the line leaves out the time span and the outside count, and the JSON holds null,
// so no reader takes 0 for a real time.
TEST(FrameTotalsTest, NoFramesHaveNoTimes) {
    const FrameTotals totals;
    EXPECT_EQ(TotalsLine(totals),
              "total: 0 frames (0 with video, 0 with audio), video 0 bytes, audio 0 bytes");
    EXPECT_TRUE(TotalsJson(totals)["totals"]["firstMs"].is_null());
}

}  // namespace
}  // namespace localplayer

// Which positions the search after a damaged record takes for the start of
// a sound record, and which it passes over.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DamagedCopy.h"
#include "RecordingWriter.h"
#include "reader/BaseFile_IO.h"
#include "reader/RecordResync.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;

// 2024-01-15 08:00:00 UTC.
constexpr int32_t kT = 1705305600;

// A record takes 24 bytes beyond its video, so 100 bytes of video make a record of 124 and 80
// bytes make one of 104. The positions that the cases expect are sums of these sizes.
FrameRecord Record(int32_t timeSec, size_t video, uint16_t timeMs = 0) {
    FrameRecord frame;
    frame.timeSec = timeSec;
    frame.timeMs = timeMs;
    frame.video = fixtures::Payload(video, static_cast<uint8_t>(timeSec));
    return frame;
}

Bytes Records(const std::vector<FrameRecord>& frames) {
    Bytes bytes;
    for (const FrameRecord& frame : frames) fixtures::AppendFrame(bytes, frame);
    return bytes;
}

// Both ends are fed through Include. A RecordTimeSpan that never saw an Include stands for an
// unknown span, and then any time is accepted.
RecordTimeSpan Span(std::int64_t earliest, std::int64_t latest) {
    RecordTimeSpan span;
    span.Include(earliest);
    span.Include(latest);
    return span;
}

struct FindCase {
    const char* name;
    Bytes bytes;
    RecordTimeSpan span;
    // Where the damaged record lies, from which the search starts.
    std::int64_t from;
    // Counted from the start of the file; -1 where the search must find nothing.
    std::int64_t found;
    // Handed on to FindNext. When set, a record that merely ends where the file does no longer
    // counts as sound, because that end proves nothing.
    bool cutOff = false;
};

std::vector<FindCase> Cases() {
    const std::vector<uint8_t> noise = fixtures::RandomBytes(5000, 11);
    const Bytes two = Records({Record(kT, 100), Record(kT + 1, 80)});
    const Bytes one = Records({Record(kT, 100)});
    const RecordTimeSpan span = Span(kT, kT + 60);
    const auto after = [](const std::vector<uint8_t>& garbage, const Bytes& records) {
        Bytes bytes;
        bytes.Raw(garbage).Raw(records);
        return bytes;
    };
    const int64_t n = static_cast<int64_t>(noise.size());
    // A record whose seconds lie at the start of a new top byte, and a span
    // that reaches across it.
    const int32_t edge = 0x66000000;
    // With n = 5000, a rejected first record of 124 bytes moves the result to 5124. Where the
    // second record has 5000 milliseconds, the first falls with it for lack of a sound follower,
    // and the third is found at 5000 + 124 + 104 = 5228. The case that starts on a sound record
    // expects 124 and not 0, since the position searched from is itself never a result.
    return {
        {"two records after random bytes", after(noise, two), span, 0, n},
        {"the last record, ending where the file does", after(noise, one), span, 0, n},
        {"the same inside a record cut off by the end", after(noise, one), span, 0, -1, true},
        {"a record outside the span",
         after(noise, Records({Record(kT + 10 * 86400, 100), Record(kT + 1, 80)})), span, 0,
         n + 124},
        {"any time where nothing tells the span",
         after(noise, Records({Record(12345, 100), Record(99, 80)})), RecordTimeSpan{}, 0, n},
        {"1000 milliseconds are impossible",
         after(noise, Records({Record(kT, 100, 1000), Record(kT + 1, 80), Record(kT + 2, 60)})),
         span, 0, n + 124},
        {"a record whose follower is damaged",
         after(noise, Records({Record(kT, 100), Record(kT + 1, 80, 5000), Record(kT + 2, 60)})),
         span, 0, n + 228},
        {"a span across a new top byte of the seconds",
         after(noise, Records({Record(edge, 100), Record(edge + 1, 80)})), Span(edge - 5, edge + 5),
         0, n},
        {"the search starts after the damaged record", two, span, 0, 124},
        {"nothing but random bytes", after(noise, Bytes()), span, 0, -1},
        {"nothing but zeros", after(std::vector<uint8_t>(5000), Bytes()), span, 0, -1},
        {"zeros where nothing tells the span",
         after(std::vector<uint8_t>(5000), Records({Record(kT, 100)})), RecordTimeSpan{}, 0, 5000},
    };
}

TEST(RecordResyncTest, TakesOnlyARecordThatFitsItsSpanAndIsFollowedByAnother) {
    fixtures::TempDir dir;
    for (const FindCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("resync.bin", c.bytes);
        // Declared inside the loop, so each case has its own file object, gone before the next
        // case writes resync.bin again.
        BaseFile_IO file;
        ASSERT_TRUE(file.Open(path.c_str(), FILE_IO_READ | FILE_IO_BINARY));
        const RecordResync resync(c.span);
        EXPECT_EQ(
            resync.FindNext(file, c.from, static_cast<std::int64_t>(c.bytes.size()), c.cutOff),
            c.found);
    }
}

// Past the first block of the search, and across the boundary of two.
TEST(RecordResyncTest, FindsARecordFarBehindTheDamage) {
    fixtures::TempDir dir;
    const RecordTimeSpan span = Span(kT, kT + 60);
    // The first record starts at 65506, 65533 and 3000000. In the first two it crosses 65536, with
    // 30 and then only 3 of its bytes before that mark, so a search that looks at each block alone
    // would miss it.
    for (const size_t garbage :
         {size_t{64 * 1024 - 30}, size_t{64 * 1024 - 3}, size_t{3'000'000}}) {
        SCOPED_TRACE(garbage);
        Bytes bytes;
        bytes.Raw(fixtures::RandomBytes(garbage, 5));
        bytes.Raw(Records({Record(kT, 100), Record(kT + 1, 80)}));
        const std::string path = dir.Write("far.bin", bytes);
        BaseFile_IO file;
        ASSERT_TRUE(file.Open(path.c_str(), FILE_IO_READ | FILE_IO_BINARY));
        // Leaves out the cut-off argument, so its default applies; a second record follows here in
        // any case.
        EXPECT_EQ(RecordResync(span).FindNext(file, 0, static_cast<std::int64_t>(bytes.size())),
                  static_cast<std::int64_t>(garbage));
    }
}

}  // namespace

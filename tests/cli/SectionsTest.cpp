/*
 * Checks by tables of cases how sections given in seconds become gaps, a section number for one
 * second, an overall span and a one-line text timeline. The spans are literals, so no recording is
 * read. A section's end is its last second and belongs to it, while the end of a gap or of a span
 * is the first second after it; many expected numbers hang on that difference.
 */
#include <gtest/gtest.h>

#include "Sections.h"
#include "Timeline.h"

namespace localplayer {

// GoogleTest finds this by argument-dependent lookup, so it has to stand outside the unnamed
// namespace; a failed comparison then prints readable gaps.
void PrintTo(const GapSpan& g, std::ostream* os) {
    *os << "{after " << g.after << ", before " << g.before << ", " << g.start << ".." << g.end
        << "}";
}

namespace {

struct GapCase {
    const char* name;
    std::vector<SectionSpan> sections;
    std::vector<GapSpan> gaps;
};

TEST(SectionsTest, GapsLieBetweenSectionsInTimeOrder) {
    // A gap starts one second after the latest end so far: with 20..39 before 55..74 it is 40..55.
    // In the hiding case section 1 ends last, at 100, so the gap from 101 names 1 and not 2. A
    // start of -1, or an end before the start, drops the section.
    const std::vector<GapCase> cases = {
        {"none", {}, {}},
        {"adjoining: the end second belongs to the section", {{1, 100, 119}, {2, 120, 139}}, {}},
        {"one second apart", {{1, 100, 119}, {2, 121, 139}}, {{1, 2, 120, 121}}},
        {"gap before the third", {{1, 0, 19}, {2, 20, 39}, {3, 55, 74}}, {{2, 3, 40, 55}}},
        {"table out of time order", {{1, 55, 74}, {2, 0, 19}}, {{2, 1, 20, 55}}},
        {"a long section hides a short one inside it",
         {{1, 0, 100}, {2, 10, 20}, {3, 150, 160}},
         {{1, 3, 101, 150}}},
        {"overlapping", {{1, 0, 50}, {2, 40, 90}}, {}},
        {"unknown times are left out",
         {{1, -1, 10}, {2, 0, 9}, {3, 30, 20}, {4, 20, 29}},
         {{2, 4, 10, 20}}},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindGaps(c.sections), c.gaps);
    }
}

TEST(SectionsTest, FramesBelongToTheFirstSectionHoldingTheirSecond) {
    // Seconds 110 to 119 lie in both of the first two sections and go to the one listed first; 0
    // means no section.
    const std::vector<SectionSpan> sections = {{1, 100, 119}, {2, 110, 139}, {3, 200, 200}};
    const struct {
        long long second;
        int section;
    } cases[] = {{99, 0},  {100, 1}, {115, 1}, {119, 1}, {120, 2},
                 {139, 2}, {140, 0}, {200, 3}, {201, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        EXPECT_EQ(SectionAt(sections, c.second), c.section);
    }
}

TEST(SectionsTest, SpanReachesFromEarliestToLatestKnownTime) {
    const std::vector<SectionSpan> sections = {{1, 90, 119}, {2, 130, 150}};
    const struct {
        const char* name;
        long long start, end;
        std::vector<SectionSpan> sections;
        long long spanStart, spanEnd;
    } cases[] = {
        {"header covers the sections", 80, 200, sections, 80, 200},
        {"sections reach past the header", 100, 140, sections, 90, 151},
        {"unknown header times", -1, -1, sections, 90, 151},
        {"header alone", 80, 200, {}, 80, 200},
        {"nothing known", -1, -1, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeSpan span = RecordingSpan(c.start, c.end, c.sections);
        EXPECT_EQ(span.start, c.spanStart);
        EXPECT_EQ(span.end, c.spanEnd);
    }
}

TEST(TimelineTest, DrawsSectionsAndGapsInProportion) {
    const struct {
        const char* name;
        TimeSpan span;
        std::vector<SectionSpan> sections;
        int width;
        std::string line;
    } cases[] = {
        {"the sample layout",
         {0, 75},
         {{1, 0, 19}, {2, 20, 39}, {3, 55, 74}},
         15,
         "11112222...3333"},
        {"a section shorter than a column still shows",
         {0, 1000},
         {{1, 500, 500}},
         10,
         ".....1...."},
        {"sections beyond the span are cut",
         {100, 110},
         {{1, 90, 101}, {2, 108, 130}},
         10,
         "11......22"},
        {"no sections", {0, 10}, {}, 5, "....."},
        {"an empty span", {10, 10}, {{1, 10, 20}}, 4, "...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawTimeline(c.span, c.sections, c.width), c.line);
    }
}

// Digits serve 1 to 9 and letters 10 to 35; numbers outside that range share '#'.
TEST(TimelineTest, MarksTellManySectionsApart) {
    EXPECT_EQ(SectionMark(1), '1');
    EXPECT_EQ(SectionMark(9), '9');
    EXPECT_EQ(SectionMark(10), 'a');
    EXPECT_EQ(SectionMark(35), 'z');
    EXPECT_EQ(SectionMark(36), '#');
    EXPECT_EQ(SectionMark(0), '#');
}

}  // namespace
}  // namespace localplayer

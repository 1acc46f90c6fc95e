// Sections and gaps of a recording in whole Unix seconds. A section's end
// second is part of it: the player files a frame under a section when
// start <= frame second <= end.
#ifndef LOCALPLAYER_TIME_SECTIONS_H
#define LOCALPLAYER_TIME_SECTIONS_H

#include <vector>

namespace localplayer {

struct SectionSpan {
    int number = 0;  // from 1
    long long start = -1;
    long long end = -1;
};

// Seconds [start, end) that no section covers, between two sections.
struct GapSpan {
    int after = 0;   // the section that ends before the gap
    int before = 0;  // the section that starts after it
    long long start = 0;
    long long end = 0;
    bool operator==(const GapSpan&) const = default;
};

// Recording span [start, end); empty when nothing is known.
struct TimeSpan {
    long long start = 0;
    long long end = 0;
    bool Empty() const { return end <= start; }
    long long Length() const { return Empty() ? 0 : end - start; }
};

// A section with an unknown time (negative) or an end before its start.
bool IsUsable(const SectionSpan& section);
// end - start + 1; -1 for a section that is not usable.
long long SectionSeconds(const SectionSpan& section);
// Gaps in time order; overlapping and adjoining sections leave none.
std::vector<GapSpan> FindGaps(const std::vector<SectionSpan>& sections);
// The first section whose seconds hold `second`, as the player numbers
// frames; 0 when none does.
int SectionAt(const std::vector<SectionSpan>& sections, long long second);
// From the earliest to the latest known time among the recording's start
// and end and its usable sections.
TimeSpan RecordingSpan(long long start, long long end, const std::vector<SectionSpan>& sections);

}  // namespace localplayer

#endif

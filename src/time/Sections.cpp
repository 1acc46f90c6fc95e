/*
 * Measures the sections of a recording and finds the uncovered time between them. Sections include
 * their end second, while gaps and the recording's span exclude theirs, so each conversion between
 * the two adds 1. Sections that IsUsable refuses are left out of the gaps and the span.
 */
#include "time/Sections.h"

#include <algorithm>

namespace localplayer {

bool IsUsable(const SectionSpan& section) {
    return section.start >= 0 && section.end >= section.start;
}

long long SectionSeconds(const SectionSpan& section) {
    return IsUsable(section) ? section.end - section.start + 1 : -1;
}

std::vector<GapSpan> FindGaps(const std::vector<SectionSpan>& sections) {
    std::vector<SectionSpan> ordered;
    std::copy_if(sections.begin(), sections.end(), std::back_inserter(ordered), IsUsable);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SectionSpan& a, const SectionSpan& b) { return a.start < b.start; });
    std::vector<GapSpan> gaps;
    if (ordered.empty()) {
        return gaps;
    }
    // Tracks the latest covered second, so a long section hides the shorter
    // ones inside it.
    SectionSpan latest = ordered.front();
    // The first turn compares the front section with itself and adds nothing. Sections 0-10, 2-5
    // and 15-20 give one gap, [11, 15), after the first: the second ends earlier and does not
    // replace it as latest.
    for (const SectionSpan& next : ordered) {
        if (next.start > latest.end + 1) {
            gaps.push_back({latest.number, next.number, latest.end + 1, next.start});
        }
        if (next.end > latest.end) {
            latest = next;
        }
    }
    return gaps;
}

int SectionAt(const std::vector<SectionSpan>& sections, long long second) {
    // Goes by list order, not time order, so a second shared by overlapping sections belongs to
    // the one listed first.
    for (const SectionSpan& section : sections) {
        if (section.start <= second && second <= section.end) {
            return section.number;
        }
    }
    return 0;
}

TimeSpan RecordingSpan(long long start, long long end, const std::vector<SectionSpan>& sections) {
    long long first = start >= 0 ? start : -1;
    long long last = end >= 0 ? end : -1;
    for (const SectionSpan& section : sections) {
        if (!IsUsable(section)) {
            continue;
        }
        // A negative first means no start is known yet and must not win the minimum. Start 100,
        // end -1 and a section 90-119 give {90, 120}.
        first = first < 0 ? section.start : std::min(first, section.start);
        last = std::max(last, section.end + 1);
    }
    if (first < 0 || last < 0) {
        return {};
    }
    return {first, last};
}

}  // namespace localplayer

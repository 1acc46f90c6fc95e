/*
 * Draws sections of a recording as one line of characters, scaling their times to columns.
 */
#include "Timeline.h"

#include <algorithm>

namespace localplayer {
namespace {

// Column holding the instant `t`, rounded down or up.
long long Column(const TimeSpan& span, long long t, int width, bool roundUp) {
    // Multiplied before dividing to keep the fraction. The span must not be empty. In a span of 75
    // s and 60 columns, second 11 gives 660 / 75, so 8 rounded down and 9 rounded up.
    const long long scaled = (t - span.start) * width;
    const long long length = span.Length();
    return roundUp ? (scaled + length - 1) / length : scaled / length;
}

}  // namespace

char SectionMark(int number) {
    if (number >= 1 && number <= 9) {
        return static_cast<char>('0' + number);
    }
    if (number >= 10 && number < 10 + 26) {
        return static_cast<char>('a' + (number - 10));
    }
    return '#';
}

std::string DrawTimeline(const TimeSpan& span, const std::vector<SectionSpan>& sections,
                         int width) {
    if (width <= 0) {
        return {};
    }
    std::string line(static_cast<size_t>(width), kGapMark);
    if (span.Empty()) {
        return line;
    }
    for (const SectionSpan& section : sections) {
        const long long from = std::max(section.start, span.start);
        // A section's end is its last second, so one is added to get the open end that the span
        // uses.
        const long long to = std::min(section.end + 1, span.end);
        if (!IsUsable(section) || to <= from) {
            continue;
        }
        const long long first = Column(span, from, width, false);
        // Rounding the end up marks partly covered columns too. With the span above, seconds 0 to
        // 49 end at 50 * 60 / 75 = 40, so columns 0 to 39 are filled.
        const long long last = std::max(first, Column(span, to, width, true) - 1);
        std::fill(line.begin() + first, line.begin() + std::min<long long>(last + 1, width),
                  SectionMark(section.number));
    }
    return line;
}

}  // namespace localplayer

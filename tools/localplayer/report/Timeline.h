// A one-line picture of a recording's span: each column stands for an equal
// stretch of time and shows the section covering it, or a gap.
#ifndef TOOLS_LOCALPLAYER_REPORT_TIMELINE_H
#define TOOLS_LOCALPLAYER_REPORT_TIMELINE_H

#include <string>
#include <vector>

#include "Sections.h"

namespace localplayer {

inline constexpr char kGapMark = '.';

// '1' to '9', then 'a' to 'z', then '#' for every later section.
char SectionMark(int number);
// `width` columns; a section shorter than a column still gets one, and a
// later section overwrites an earlier one where they share a column.
std::string DrawTimeline(const TimeSpan& span, const std::vector<SectionSpan>& sections, int width);

}  // namespace localplayer

#endif

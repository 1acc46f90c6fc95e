// What the player window's on-screen display shows.
#ifndef TOOLS_LOCALPLAYER_WINDOW_OVERLAY_H
#define TOOLS_LOCALPLAYER_WINDOW_OVERLAY_H

#include <string>
#include <vector>

#include "Sections.h"

namespace localplayer {

struct Overlay {
    std::string text;
    TimeSpan span;  // of the timeline bar, in Unix seconds
    std::vector<SectionSpan> sections;
    long long nowMs = -1;  // the frame shown, Unix milliseconds; -1 for none
};

}  // namespace localplayer

#endif

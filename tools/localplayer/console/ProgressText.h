// Progress texts of `play`, `extract` and `export`.
#ifndef TOOLS_LOCALPLAYER_CONSOLE_PROGRESS_TEXT_H
#define TOOLS_LOCALPLAYER_CONSOLE_PROGRESS_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "Sections.h"

namespace localplayer {

// Share of the span up to `second`, held to 0..1; 0 for an empty span.
double SpanFraction(const TimeSpan& span, long long second);
// "[=======>      ]" with `width` cells inside the brackets.
std::string ProgressBar(double fraction, int width);

struct PlayProgress {
    long long unixMs = 0;  // time of the latest frame
    long long frame = 0;   // its number in the recording, from 1
    int section = 0;       // 0: in no section
    TimeSpan span;
};
// "08:00:12.480  0:12.480 / 1:15  frame 313  section 1"
std::string PlayProgressText(const PlayProgress& progress);

struct ExtractProgress {
    double fraction = 0;
    long long frames = 0;
    std::uint64_t bytes = 0;
};
// "[=====>    ]  45%  3.2 MiB  700 frames"
std::string ExtractProgressText(const ExtractProgress& progress);

struct ExportProgress {
    double fraction = 0;
    long long frames = 0;
    size_t filesDone = 0;
    size_t files = 1;
};
// "[=====>    ]  45%  700 frames", with "  2 of 5 files" for many.
std::string ExportProgressText(const ExportProgress& progress);

}  // namespace localplayer

#endif

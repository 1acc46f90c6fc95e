/*
 * Builds the one-line progress texts for playing, extracting and exporting from small value
 * structs. The functions return strings and print nothing. Extracting and exporting share
 * ProgressBar, and both hold the fraction to 0..1 before they use it.
 */
#include "ProgressText.h"

#include <algorithm>
#include <cmath>

#include "TimeText.h"

namespace localplayer {

double SpanFraction(const TimeSpan& span, long long second) {
    // Returning early also keeps a zero length out of the division below.
    if (span.Empty()) {
        return 0.0;
    }
    const double f = static_cast<double>(second - span.start) / static_cast<double>(span.Length());
    return std::clamp(f, 0.0, 1.0);
}

std::string ProgressBar(double fraction, int width) {
    if (width <= 0) {
        return "[]";
    }
    const double f = std::clamp(fraction, 0.0, 1.0);
    // Half of width 10 gives 5 '=', the '>' and 4 blanks. At 1.0 all 10 cells are '=' and the
    // arrow has no cell left.
    const int filled = static_cast<int>(std::floor(f * width));
    std::string bar = "[";
    bar.append(static_cast<size_t>(filled), '=');
    if (filled < width) {
        bar += '>';
        bar.append(static_cast<size_t>(width - filled - 1), ' ');
    }
    return bar + "]";
}

std::string PlayProgressText(const PlayProgress& p) {
    std::string text = FormatClockMs(p.unixMs);
    if (!p.span.Empty()) {
        // The span counts in seconds and the frame time in milliseconds, hence the factor 1000.
        text += "  " + FormatPositionMs(p.unixMs - p.span.start * 1000) + " / " +
                FormatPosition(p.span.Length());
    }
    text += "  frame " + std::to_string(p.frame);
    text += p.section > 0 ? "  section " + std::to_string(p.section) : "  no section";
    return text;
}

std::string ExtractProgressText(const ExtractProgress& p) {
    // Rounded down, so that 0.999 shows as 99% and not as finished.
    const int percent = static_cast<int>(std::floor(std::clamp(p.fraction, 0.0, 1.0) * 100));
    return ProgressBar(p.fraction, 30) + "  " + std::to_string(percent) + "%  " +
           FormatSize(p.bytes) + "  " + std::to_string(p.frames) + " frames";
}

std::string ExportProgressText(const ExportProgress& p) {
    const int percent = static_cast<int>(std::floor(std::clamp(p.fraction, 0.0, 1.0) * 100));
    std::string text = ProgressBar(p.fraction, 30) + "  " + std::to_string(percent) + "%  " +
                       std::to_string(p.frames) + " frames";
    if (p.files > 1) {
        text += "  " + std::to_string(p.filesDone) + " of " + std::to_string(p.files) + " files";
    }
    return text;
}

}  // namespace localplayer

// What `info` prints about a recording, as text and as JSON.
#ifndef TOOLS_LOCALPLAYER_REPORT_INFO_REPORT_H
#define TOOLS_LOCALPLAYER_REPORT_INFO_REPORT_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "RecordingSummary.h"

namespace localplayer {

// {"unix": ..., "local": "...", "iso": "...+01:00"}; null below 0. With
// `ms` the millisecond part joins "local" and "iso".
nlohmann::ordered_json TimeJson(long long t, int ms = -1);
// "25.000" frames a second from the step between frames; "" when unknown.
std::string FrameRateText(long long intervalMs);

inline constexpr int kTimelineWidth = 60;

// "chunked (.qrd)" or "indexed (.kt7)".
std::string FormatName(const std::string& format);
// "08:00:00 [1111....22] 08:01:15"
std::string TimelineLine(const RecordingSummary& summary, int width = kTimelineWidth);
void PrintInfo(std::ostream& out, const RecordingSummary& summary, bool withTimeline);
nlohmann::ordered_json InfoJson(const RecordingSummary& summary, bool withTimeline);

}  // namespace localplayer

#endif

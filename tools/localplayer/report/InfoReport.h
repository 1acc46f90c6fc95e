// What `info` prints about a recording, as text and as JSON.
#ifndef LOCALPLAYER_CLI_INFO_REPORT_H
#define LOCALPLAYER_CLI_INFO_REPORT_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Sections.h"

namespace lpcli {

struct VideoDescription {
    int videoFormat = 0;
    int encoderType = 0;
};

// What the first key frame's payload is: its codec as FFmpeg names it
// ("h264", "hevc", "mjpeg") and, where it decodes, its picture size.
struct PictureDescription {
    std::string codec;
    int width = 0;  // 0: unknown
    int height = 0;
};

// The four values the player hands out, named as in its audio record.
struct AudioDescription {
    int audioParam1 = 0;
    int audioParam2 = 0;
    int audioParam3 = 0;
    int audioParam4 = 0;
};

struct RecordingSummary {
    std::string path;
    std::string format;  // "qrd" or "kt7"
    long long start = -1;
    long long end = -1;
    int sectionCount = 0;
    std::vector<SectionSpan> sections;
    // False when no decoder instance could be made to read the descriptions.
    bool descriptionsRead = false;
    std::optional<VideoDescription> video;
    std::optional<AudioDescription> audio;
    std::optional<PictureDescription> picture;
    // What a walk over the frame records found, when it ran.
    std::optional<std::int64_t> fileSize;
    std::optional<long long> frameCount;
    long long frameIntervalMs = 0;   // 0: unknown
    long long audioFrames = 0;       // records that carry audio
    long long keyFrameInterval = 0;  // frames from key frame to key frame; 0: unknown
    long long videoBitRate = 0;      // bits a second of the video payloads; 0: unknown
    std::vector<std::string> warnings;
};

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

}  // namespace lpcli

#endif

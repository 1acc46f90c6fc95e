// What a recording says about itself (its times, sections and descriptions)
// and what a walk over its records added, for `info`, `check` and lp_check.
#ifndef LOCALPLAYER_CHECK_RECORDING_SUMMARY_H
#define LOCALPLAYER_CHECK_RECORDING_SUMMARY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "time/Sections.h"

namespace localplayer {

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
    // The records come from a salvage scan of the whole file.
    bool salvaged = false;
    // Where the description puts the first record; unknown when it does not read.
    std::optional<std::int64_t> describedFirstRecord;
};

}  // namespace localplayer

#endif

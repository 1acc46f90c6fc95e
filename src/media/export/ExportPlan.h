// Which frame records an export takes and where each lands in the exported
// file: times in milliseconds from the first exported frame, gaps between
// sections kept or closed, and one chapter for each run of frames in a
// section. Planned from a walk over the records before playback starts, so
// that the container's header can carry the chapters; the records themselves
// come again from a second walk (PlannedRecordWalk) as they are written.
#ifndef LOCALPLAYER_MEDIA_EXPORT_EXPORT_PLAN_H
#define LOCALPLAYER_MEDIA_EXPORT_EXPORT_PLAN_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "reader/RecordIndex.h"
#include "time/Sections.h"

namespace localplayer {

// A step between frames for a single frame, whose next frame is unknown.
inline constexpr long long kDefaultFrameStepMs = 40;

struct PlanOptions {
    std::optional<long long> fromUnixMs;  // --from as a frame time
    std::optional<long long> endUnixMs;   // the first frame time left out
    bool closeGaps = false;
    // The longest pause between two frames the container holds; a longer
    // gap is shortened to it.
    std::optional<long long> longestGapMs;
};

// A gap the container could not hold, shortened.
struct ShortenedGap {
    long long afterUnixMs = 0;  // the frame time before it
    long long recordedMs = 0;
    long long keptMs = 0;
};

struct PlannedRecord {
    RecordInfo record;
    long long timeMs = 0;      // in the export
    long long durationMs = 0;  // of its picture; 0 without video
    int section = 0;           // as the player numbers it; 0 in none
};

struct PlannedChapter {
    long long startMs = 0;  // in the export
    long long endMs = 0;
    long long firstSecond = 0;  // Unix seconds of its first and last frame
    long long lastSecond = 0;
    std::string title;  // The section the player numbers a record in: 0 with fewer than two, -1
    // outside all.
    int PlannedSection(const std::vector<SectionSpan>& sections, const RecordInfo& r);
    // "2024-01-15 08:00:00 - 08:00:19", local time
};

struct ExportPlan {
    // Filled by PlanExport only; an export walks them (PlannedRecordWalk).
    std::vector<PlannedRecord> records;
    std::size_t recordCount = 0;
    std::size_t startIndex = 0;  // the first one's number in the run, from 0
    RecordInfo first;            // the key frame the export starts at
    std::vector<PlannedChapter> chapters;
    long long videoFrames = 0;
    long long audioBytes = 0;
    long long firstUnixMs = 0;  // of the first and the last exported frame
    long long lastUnixMs = 0;
    long long durationMs = 0;  // to the end of the last picture
    // Video frames before the first key frame that the range would hold.
    long long framesBeforeKey = 0;
    std::vector<ShortenedGap> shortenedGaps;
    // The longest pause between two exported frames.
    long long longestGapMs = 0;
};

// The plan of the records given, with every planned record; throws
// MediaError naming `path` when the range holds no frame or no key frame to
// start at.
ExportPlan PlanExport(const std::string& path, const std::vector<RecordInfo>& records,
                      const std::vector<SectionSpan>& sections, const PlanOptions& options);
// The section the player numbers a record in: 0 with fewer than two, -1
// outside all.
int PlannedSection(const std::vector<SectionSpan>& sections, const RecordInfo& r);
// "2024-01-15 08:00:00 - 08:00:19"; the end with its date when it differs.
std::string ChapterTitle(long long firstSecond, long long lastSecond);

}  // namespace localplayer

#endif

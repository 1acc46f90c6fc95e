// The pictures at times spread over a recording, found by walking its run
// of records twice without keeping it: once for where the pictures begin
// and end, once for the record of each time, keeping only the records each
// picture is decoded from (its key frame on). The same records as the
// picture taker's own search over the whole run finds.
#ifndef LOCALPLAYER_MEDIA_PICTURE_PICTURE_PLAN_H
#define LOCALPLAYER_MEDIA_PICTURE_PICTURE_PLAN_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RecordWindows.h"
#include "reader/RecordIndex.h"

namespace localplayer {

// What one walk of the run tells, by the records' numbers in it.
struct RunOutline {
    std::size_t records = 0;
    std::optional<std::size_t> firstVideo;  // the first record with enough video for a seek
    long long firstVideoMs = 0;
    std::optional<std::size_t> lastPicture;  // the last with video, when a key frame precedes it
    long long lastPictureMs = 0;
    std::optional<std::size_t> firstKey;  // the first key frame
    RecordInfo firstKeyRecord;

    bool HasPicture() const { return firstVideo && lastPicture; }
};

RunOutline OutlineRun(const std::string& path);

// Times from `from` to before `end` milliseconds after the first video
// frame, one each `step`.
struct PictureTimes {
    long long from = 0;
    long long end = 0;
    long long step = 1;
    // No picture at or after these Unix milliseconds is taken.
    std::optional<long long> before;
};

struct PicturePlan {
    // The distinct first pictures at or after the times (after a key
    // frame, with video), in order: times in a gap share the one after it.
    std::vector<std::size_t> pictures;
    // The first picture at or after `end`; the number of records when none.
    std::size_t end = 0;
    RecordWindows records;  // from each picture's key frame to it
};

// `outline` is the run's, with a picture.
PicturePlan PlanPictures(const std::string& path, const RunOutline& outline,
                         const PictureTimes& times);

// The same in one walk that learns `outline` on the way, for the times
// that `timesOf` gives from the first video frame's Unix milliseconds,
// ending with the last picture (before their end too); no pictures when
// the outline has none.
PicturePlan PlanPicturesToLast(const std::string& path, RunOutline& outline,
                               const std::function<PictureTimes(long long firstMs)>& timesOf);

}  // namespace localplayer

#endif

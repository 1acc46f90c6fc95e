// The frame records a time range holds, by their numbers in the recording:
// from the first at or after its start to the last before its end. Every
// command that lists, extracts, plays or pictures frames takes a range this
// way, so that all of them agree on its first and last frame.
#ifndef LOCALPLAYER_TIME_RANGE_FRAMES_H
#define LOCALPLAYER_TIME_RANGE_FRAMES_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reader/RecordIndex.h"

namespace localplayer {

struct RangeFrames {
    std::size_t first = 0;  // index of the first record in the range
    std::size_t end = 0;    // one past the last
    std::size_t Count() const { return end - first; }
};

// The records of [startUnixMs, endUnixMs), either bound open; nothing when
// the range holds no record.
std::optional<RangeFrames> FindRangeFrames(const std::vector<RecordInfo>& records,
                                           std::optional<long long> startUnixMs,
                                           std::optional<long long> endUnixMs);

// Why a range holds no record: the gap between two records it lies in, or
// the span of the records when it lies before or after all of them.
std::string EmptyRangeText(const std::vector<RecordInfo>& records,
                           std::optional<long long> startUnixMs,
                           std::optional<long long> endUnixMs);

// What that text tells of the records, from a walk that keeps no list.
struct EmptyRangeFacts {
    bool any = false;  // the recording holds a whole record
    // The times of the records before and after the start, when it lies
    // between two.
    std::optional<std::pair<long long, long long>> gap;
    long long frontMs = 0;  // the first and last record's times
    long long backMs = 0;
};
std::string EmptyRangeText(std::optional<long long> startUnixMs, std::optional<long long> endUnixMs,
                           const EmptyRangeFacts& facts);

// The whole seconds to seek to (counted from the first record with enough
// video) so that the player lands at or before record `index`: the second
// of the key frame at or before it. Nothing when playback from the start
// gets there, or when no key frame comes before it.
std::optional<long> SeekSecondsBefore(const std::vector<RecordInfo>& records, std::size_t index);

}  // namespace localplayer

#endif

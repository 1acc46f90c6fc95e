// The frame records a time range holds, by their numbers in the recording:
// from the first at or after its start to the last before its end. Every
// command that lists, extracts, plays or pictures frames takes a range this
// way, so that all of them agree on its first and last frame.
#ifndef LOCALPLAYER_TIME_RANGE_FRAMES_H
#define LOCALPLAYER_TIME_RANGE_FRAMES_H

#include <cstddef>
#include <optional>
#include <string>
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

// FindRangeFrames, EmptyRangeText and SeekSecondsBefore of the range's
// first record, found as the records of a run pass one by one: for a run
// too long to hold.
class RangeFramesFinder {
public:
    RangeFramesFinder(std::optional<long long> startUnixMs, std::optional<long long> endUnixMs)
        : m_start(startUnixMs), m_end(endUnixMs) {}

    // The next record of the run.
    void Add(const RecordInfo& r);
    std::optional<RangeFrames> Frames() const;
    // The range's first record; with Frames() only.
    const RecordInfo& First() const { return m_first; }
    std::string EmptyText() const;
    std::optional<long> SeekSeconds() const;
    // The time of the run's last record; nothing for an empty run.
    std::optional<long long> LastMs() const;

private:
    std::optional<long long> m_start;
    std::optional<long long> m_end;
    std::size_t m_count = 0;
    long long m_frontMs = 0;
    long long m_backMs = 0;
    std::optional<long long> m_firstVideoMs;
    std::optional<long long> m_keyMs;  // the last key frame so far
    std::optional<std::size_t> m_firstIndex;
    RecordInfo m_first;
    std::optional<long long> m_beforeFirstMs;  // the record before the first
    std::optional<long long> m_seekFromMs;     // the key frame at or before the first
    std::optional<std::size_t> m_endIndex;
};

// The whole seconds to seek to (counted from the first record with enough
// video) so that the player lands at or before record `index`: the second
// of the key frame at or before it. Nothing when playback from the start
// gets there, or when no key frame comes before it.
std::optional<long> SeekSecondsBefore(const std::vector<RecordInfo>& records, std::size_t index);

}  // namespace localplayer

#endif

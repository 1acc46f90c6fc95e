// The frame records a time range holds, found while the records are walked
// one by one, without a list of them: the same range, seek and reasons as
// FindRangeFrames, EmptyRangeText and SeekSecondsBefore give for the list of
// every record, at a cost that does not grow with the recording.
#ifndef LOCALPLAYER_TIME_RANGE_FINDER_H
#define LOCALPLAYER_TIME_RANGE_FINDER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "reader/RecordIndex.h"
#include "time/RangeFrames.h"

namespace localplayer {

class RangeFinder {
public:
    // The records of [startUnixMs, endUnixMs), either bound open.
    RangeFinder(std::optional<long long> startUnixMs, std::optional<long long> endUnixMs)
        : m_start(startUnixMs), m_end(endUnixMs) {}

    // Takes the run's next record; false once the range is known whatever
    // follows (an empty one only at the end of the run).
    bool Add(const RecordInfo& r);
    // Walks `index` on until the range is known or the run ends.
    void Walk(RecordIndex& index);

    // Records taken so far.
    std::size_t Records() const { return m_count; }
    // Nothing when the range holds no record; its end is the count taken
    // when the walk stopped before a record at or after the end.
    std::optional<RangeFrames> Frames() const;
    // Whether the range runs to the end of the records.
    bool ToTheEnd() const { return !m_endIndex; }
    // Why the range holds no record, as EmptyRangeText says it.
    std::string EmptyText() const;
    // The range's first record, and the end of its last in the file.
    const std::optional<RecordInfo>& First() const { return m_firstRecord; }
    std::int64_t LastEnd() const { return m_lastEnd; }
    // As SeekSecondsBefore gives it for the range's first record.
    std::optional<long> SeekSeconds() const;
    std::optional<long long> FirstVideoMs() const { return m_firstVideoMs; }
    // The time of the last record taken.
    long long BackMs() const { return m_facts.backMs; }
    // Whether a record was taken.
    bool Any() const { return m_facts.any; }

private:
    std::optional<long long> m_start;
    std::optional<long long> m_end;
    std::size_t m_count = 0;
    std::optional<std::size_t> m_first;
    std::optional<std::size_t> m_endIndex;
    std::optional<RecordInfo> m_firstRecord;
    std::int64_t m_lastEnd = 0;
    std::optional<long long> m_firstVideoMs;
    std::optional<long long> m_keyMs;  // the last key frame up to the range's first record
    EmptyRangeFacts m_facts;
};

}  // namespace localplayer

#endif

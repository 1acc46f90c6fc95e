// The run of a recording's records, walked only as far as asked: playback
// from a place reads the records up to it before it starts and the rest as
// it goes, with their numbers in the recording counted from the first. The
// walk up to a place is split among threads (SplitRecordWalk); what follows
// is walked a record at a time.
#ifndef LOCALPLAYER_TOOLS_COMMANDS_LAZY_RECORDS_H
#define LOCALPLAYER_TOOLS_COMMANDS_LAZY_RECORDS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "reader/RecordIndex.h"

namespace localplayer {

class LazyRecords {
public:
    // Whether the walk has gone far enough once it has taken the record at
    // this index; called in the order of the run.
    using Enough = std::function<bool(const RecordInfo& record, std::size_t index)>;
    // A record a walk may end at, judged alone: where a piece of the split
    // walk stops (MayEnd of SplitRecordWalk).
    using MayEnd = std::function<bool(const RecordInfo& record)>;

    explicit LazyRecords(std::string path);
    LazyRecords(const LazyRecords&) = delete;
    LazyRecords& operator=(const LazyRecords&) = delete;

    // Walks on until `enough` holds for a record, or the run ends; the
    // records walked already are passed to it first.
    void WalkUntil(const Enough& enough, const MayEnd& mayEnd);
    // Walks to the end of the run.
    const std::vector<RecordInfo>& All();
    // The record numbered `index` from 0; null when the run ends before it.
    const RecordInfo* At(std::size_t index);
    // The records walked so far, from the first.
    const std::vector<RecordInfo>& Walked() const { return m_records; }
    bool Ended() const { return m_ended; }

private:
    std::string m_path;
    RecordIndex m_index;
    std::vector<RecordInfo> m_records;
    bool m_ended = false;
};

}  // namespace localplayer

#endif

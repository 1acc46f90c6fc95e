// The run of a recording's records, walked only as far as asked and held
// only as far as needed: playback from a place walks the records up to it
// before it starts (in one walk, on one thread) and keeps from
// them only the stretch that its first frame needs; the rest is read a
// record at a time as it plays, and what lies behind the frame in hand is
// let go. Records keep their numbers in the recording, counted from the
// first. A record let go is read again from the file when it is asked for.
#ifndef LOCALPLAYER_TOOLS_COMMANDS_LAZY_RECORDS_H
#define LOCALPLAYER_TOOLS_COMMANDS_LAZY_RECORDS_H

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "reader/RecordIndex.h"

namespace localplayer {

class LazyRecords {
public:
    // Whether the walk has gone far enough once it has taken the record at
    // this index; called in the order of the run.
    using Enough = std::function<bool(const RecordInfo& record, std::size_t index)>;

    explicit LazyRecords(std::string path);
    LazyRecords(const LazyRecords&) = delete;
    LazyRecords& operator=(const LazyRecords&) = delete;

    // Walks on from the last record walked until `enough` holds for a
    // record, or the run ends. The records walked are held until Forget lets
    // them go, or from where StopHolding was called on not at all.
    void WalkUntil(const Enough& enough);
    // The record numbered `index` from 0, read on from the file where it is
    // not held; null when the run ends before it. The records before it are
    // let go, so that playback holds only the frame in hand. The reference
    // stays valid until the next call.
    const RecordInfo* At(std::size_t index);
    // Lets the records before number `below` go.
    void Forget(std::size_t below);
    // The walk holds no more records; At reads them again.
    void StopHolding() { m_holding = false; }
    // The records held: the stretch from number First() on.
    const std::deque<RecordInfo>& Held() const { return m_held; }
    std::size_t First() const { return m_first; }

private:
    // Reads the record after the last one held; false where the run ends.
    bool ReadOn();

    std::string m_path;
    RecordIndex m_index;  // the walk's
    std::deque<RecordInfo> m_held;
    std::size_t m_first = 0;  // the number of the first record held
    std::size_t m_walked = 0;
    bool m_holding = true;
    bool m_ended = false;
    // At's, from the record after the last one held; the run ends there
    // when it is open and its StartAt failed.
    std::optional<RecordIndex> m_reader;
    bool m_readerEnded = false;
};

}  // namespace localplayer

#endif

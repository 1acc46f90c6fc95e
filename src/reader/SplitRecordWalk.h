// The rest of a run of records walked by several threads at once, so that a
// walk of the headers of a long recording, one read after another, takes a
// fraction of the time. The run from where the caller's walk stands is cut
// into pieces; each piece after the first is walked on a thread of its own
// from the first sound record after its start. The records reach the caller
// in the order of the run, on the caller's thread: where the run reaches the
// first record of the next piece, the walk from there on is that piece's
// (a walk from a record always goes on alike); where it passes over it (the
// piece began on bytes that only looked like a record), the caller's walk
// goes on by itself. So the records are exactly those of one walk.
#ifndef LOCALPLAYER_READER_SPLIT_RECORD_WALK_H
#define LOCALPLAYER_READER_SPLIT_RECORD_WALK_H

#include <cstdint>
#include <functional>
#include <string>

#include "reader/RecordIndex.h"

class SplitRecordWalk {
public:
    // Whether the caller takes the record and goes on; false ends the walk.
    using Each = std::function<bool(const RecordInfo&)>;
    // A record the caller may end the walk at: a piece ends after its first
    // one, and the caller's walk goes on from there when it does not.
    using MayEnd = std::function<bool(const RecordInfo&)>;

    // The first bytes of the run are walked by the caller's thread alone,
    // and so are runs whose pieces would be shorter than half of this.
    static constexpr std::int64_t kWalkedAlone = std::int64_t{32} << 20;
    static constexpr std::int64_t kShortestSplit = std::int64_t{64} << 20;
    static constexpr unsigned kMostPieces = 4;

    // Passes the records of `index`'s run from where it stands on, walked in
    // pieces over `path`, the file that `index` reads, one after another
    // to `each`.
    static void Walk(const std::string& path, RecordIndex& index, const MayEnd& mayEnd,
                     const Each& each);
};

#endif

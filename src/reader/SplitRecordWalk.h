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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "reader/RecordIndex.h"

// How a walk is cut into pieces.
struct WalkPieces {
    // The first bytes of the run, which the caller's thread walks alone: a
    // walk that ends among them starts no thread.
    std::int64_t walkedAlone = std::int64_t{32} << 20;
    // No piece is shorter than this.
    std::int64_t shortest = std::int64_t{32} << 20;
    unsigned most = 4;
};

class SplitRecordWalk {
public:
    // Whether the caller takes the record and goes on; false ends the walk.
    using Each = std::function<bool(const RecordInfo&)>;
    // A record the caller may end the walk at: a piece ends after its first
    // one, and the caller's walk goes on from there when it does not.
    using MayEnd = std::function<bool(const RecordInfo&)>;

    // Passes the records of `index`'s run from where it stands on, walked in
    // pieces over `path`, the file that `index` reads, one after another
    // to `each`. The count of pieces whose walk the run went on with.
    static std::size_t Walk(const std::string& path, RecordIndex& index, const MayEnd& mayEnd,
                            const Each& each, const WalkPieces& pieces = {});
};

#endif

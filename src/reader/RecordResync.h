// Finds where sound frame records begin again after a damaged one: a failing
// disk's block of zeros, an overwritten header, a record cut in the middle.
// A position counts only when the record there fits the limits and the file,
// its time lies within the recording's span and its milliseconds below 1000,
// its header is not all zeros, and the record after it passes the same test
// or it ends where the file does, so that payload bytes are not taken for a
// header. Where nothing tells the span, the record after it must lie within
// the clock's slack of it instead: neighbours tell what the span does not.
//
// The search reads the file front to back in large blocks and tests sixteen
// positions at a time for the bytes every such header holds, decoding only
// where they are all there, so it is linear in the bytes it passes and costs
// little more than reading them. Used by one
// thread at a time, on a file that the caller alone moves.
#ifndef LOCALPLAYER_RECORDRESYNC_H
#define LOCALPLAYER_RECORDRESYNC_H

#include <cstdint>
#include <functional>

#include "frame/FrameHeader.h"
#include "reader/BaseFile_IO.h"
#include "reader/SystemFile.h"

// Unix seconds a record of the recording may carry; unknown when nothing
// tells, and then any time passes.
struct RecordTimeSpan {
    std::int64_t earliest = 0;
    std::int64_t latest = -1;

    bool Known() const { return earliest <= latest; }
    // Widens the span to hold time.
    void Include(std::int64_t time);
};

class RecordResync {
public:
    // Recorders step their clocks (daylight saving, a wrong zone set right,
    // a time server): records may lie this far outside the span announced.
    static constexpr std::int64_t kClockSlackSeconds = 2 * 24 * 3600;

    explicit RecordResync(const RecordTimeSpan& span);

    // No recorder writes a record without a time: a header of zeros is a
    // block that a failing disk, an interrupted copy or a recorder's
    // preallocated file left empty.
    static bool Blank(const void* header);
    // Whether the record whose 24 header bytes these are may begin at offset.
    bool Plausible(const unsigned char* header, std::int64_t offset, std::int64_t fileSize) const;
    // Reads exactly length bytes at position into buffer, or says it could not.
    using ReadAt = std::function<bool(std::int64_t position, char* buffer, int length)>;

    // The first offset after `from` at which a sound record begins, or -1
    // when there is none before fileSize. cutOff: the damaged record at
    // `from` runs past the end of the file; a candidate inside it that
    // happens to end where the file does is then no evidence, and only one
    // with a sound record after it counts.
    std::int64_t FindNext(const ReadAt& read, std::int64_t from, std::int64_t fileSize,
                          bool cutOff = false) const;
    // The same through the reader's file classes; moves file.
    std::int64_t FindNext(BaseFile_IO& file, std::int64_t from, std::int64_t fileSize,
                          bool cutOff = false) const;
    std::int64_t FindNext(SystemFile& file, std::int64_t from, std::int64_t fileSize,
                          bool cutOff = false) const;

private:
    class Block;
    // The first of positions from i on whose bytes may start a header.
    int NextCandidate(const unsigned char* data, int i, int positions) const;
    bool Candidate(const unsigned char* header) const;
    bool FollowerSound(const ReadAt& read, const Block& block, std::int64_t end,
                       std::int64_t fileSize, bool endCounts, std::int32_t timeSec) const;

    RecordTimeSpan m_span;
    // Whether every record's seconds have the same top byte, and which.
    bool m_oneTopByte;
    unsigned char m_topByte;
};

#endif

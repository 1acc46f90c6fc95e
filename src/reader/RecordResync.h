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
#ifndef LOCALPLAYER_READER_RECORD_RESYNC_H
#define LOCALPLAYER_READER_RECORD_RESYNC_H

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

// A search for the next sound record already made: from where, and what it
// found (-1: nothing). A search from any offset from `from` to before
// `found` finds the same, so damage that two questions cross is read once.
struct RecordSearch {
    std::int64_t from = -1;
    std::int64_t found = -1;
    std::int64_t fileSize = -1;  // a file that has grown may hold more

    bool Answers(std::int64_t at, std::int64_t size) const {
        return from >= 0 && size == fileSize && at >= from && (found < 0 || at < found);
    }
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
    // Whether a record of these seconds lies within the span, where one is known.
    bool InSpan(std::int32_t timeSec) const {
        return !m_span.Known() || (timeSec >= m_span.earliest && timeSec <= m_span.latest);
    }
    // The same for the span as announced, with the clock's slack: a header of
    // which only the first bytes survived (a time in 1970) is damage.
    static bool WithinSlack(const RecordTimeSpan& span, std::int32_t timeSec) {
        return !span.Known() || (timeSec >= span.earliest - kClockSlackSeconds &&
                                 timeSec <= span.latest + kClockSlackSeconds);
    }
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

    // As FindNext, without cutOff, through `search`: its answer where it
    // holds one for `from`, else a new search that it then keeps.
    template <class File>
    std::int64_t FindNext(File& file, std::int64_t from, std::int64_t fileSize,
                          RecordSearch& search) const {
        if (!search.Answers(from, fileSize))
            search = {from, FindNext(file, from, fileSize), fileSize};
        return search.found;
    }
    // A record whose length runs past the record after it swallows what a
    // missing block left there: where the record after it is not sound, a
    // sound record that begins inside it [start, end) takes its place.
    // Its offset, else -1 (the record stands).
    template <class File>
    std::int64_t FindInside(File& file, std::int64_t start, std::int64_t end, std::int64_t fileSize,
                            RecordSearch& search) const {
        const std::int64_t found = FindNext(file, start, fileSize, search);
        return found >= 0 && found < end ? found : -1;
    }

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

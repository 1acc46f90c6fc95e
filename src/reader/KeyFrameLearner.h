// The seek index that the stream's walk builds (KeyFrameIndex), learned from
// a run of records walked for another purpose, so that a command that walks
// the records up to a place once leaves the index its seeks and the next run
// use, instead of the seeks walking the same records again. From the first
// record the run follows the stream's walk from the earliest section on
// only where that section begins at the first record; from a kept index on,
// the run adds to it once it passes the record where the index ends.
#ifndef LOCALPLAYER_READER_KEY_FRAME_LEARNER_H
#define LOCALPLAYER_READER_KEY_FRAME_LEARNER_H

#include <cstdint>
#include <optional>
#include <string>

#include "reader/KeyFrameIndex.h"
#include "reader/RecordIndex.h"

class KeyFrameLearner {
public:
    // Learns nothing: for runs whose seek index the stream builds otherwise.
    KeyFrameLearner() = default;
    // From the first record of `index`'s run, when the stream's walk starts
    // there too.
    explicit KeyFrameLearner(const RecordIndex& index);
    // Goes on from what a walk of this file of `fileSize` bytes kept; learns
    // nothing when it does not hold together.
    KeyFrameLearner(KeyFrameIndex::Saved kept, std::int64_t fileSize);

    // The next record of the run, in file order.
    void Pass(const RecordInfo& record);
    // False once the run cannot tell what the stream's walk learns.
    bool Learning() const { return m_active; }
    // The index reaches further than the one it started from.
    bool Learned() const { return m_active && m_index.Known() && m_index.End() > m_startEnd; }
    // Where the index ends: after the last video frame passed.
    std::int64_t End() const { return m_index.End(); }
    KeyFrameIndex::Saved Save() const { return m_index.Save(); }
    // Writes the index into the cache of `directory` when it learned
    // anything; false when nothing was written.
    bool Keep(const std::string& directory, const std::string& path) const;

private:
    KeyFrameIndex m_index;
    bool m_active = false;
    // The run stands at the index's end and adds what it passes.
    bool m_following = false;
    std::int64_t m_startEnd = 0;
};

#endif

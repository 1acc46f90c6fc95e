// The key frames that the time seeks of one open recording have passed, in
// file order from the first video frame, each with the largest elapsed time
// of any video frame up to it, and where the walk that found them stopped.
//
// A walk for a target lands on the first key frame at or after the first
// video frame that reaches the target: the first key frame whose largest
// elapsed time reaches it. Frame times that step backwards only keep the
// largest elapsed time from growing, so it never falls along the file and a
// binary search finds that frame. Targets beyond what is known resume the
// walk where it stopped. Recordings only grow at their end, so what lies
// before that place stays as it was learned; a file shorter than before is
// another file, and everything learned is dropped.
#ifndef LOCALPLAYER_KEYFRAMEINDEX_H
#define LOCALPLAYER_KEYFRAMEINDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct KeyFrameEntry {
    // Where the key frame's record begins.
    std::int64_t position;
    // The key frame's own elapsed milliseconds since the first video frame.
    std::int64_t elapsed;
    // The largest elapsed milliseconds of the video frames up to it.
    std::int64_t largestElapsed;
};

class KeyFrameIndex {
public:
    void Reset() {
        m_keys.clear();
        m_known = false;
        m_fileSize = 0;
        m_zeroPoint = 0;
        m_end = 0;
        m_endLargest = 0;
    }

    // Keeps what was learned only while the file is at least as long as then.
    void CheckFileSize(std::int64_t size) {
        if (size < m_fileSize || size < 0) Reset();
        m_fileSize = std::max<std::int64_t>(size, 0);
    }

    bool Known() const { return m_known; }
    // The first video frame's time in milliseconds; valid when Known().
    std::int64_t ZeroPoint() const { return m_zeroPoint; }

    // The first video frame: its time, and the position after its record.
    void Start(std::int64_t zeroPoint, std::int64_t position) {
        m_keys.clear();
        m_known = true;
        m_zeroPoint = zeroPoint;
        m_end = position;
        m_endLargest = 0;
    }

    // The landing for target (above 0), or nullptr when the walk must go on
    // from End().
    const KeyFrameEntry* Find(std::int64_t target) const {
        const auto found = std::partition_point(
            m_keys.begin(), m_keys.end(),
            [target](const KeyFrameEntry& key) { return key.largestElapsed < target; });
        return found == m_keys.end() ? nullptr : &*found;
    }

    // Where the walk stopped, after a video frame, and the largest elapsed
    // time up to there.
    std::int64_t End() const { return m_end; }
    std::int64_t EndLargest() const { return m_endLargest; }

    // The walk from End() passed a video frame and stands after it.
    void Passed(std::int64_t position, std::int64_t largestElapsed) {
        m_end = position;
        m_endLargest = largestElapsed;
    }
    // The frame just passed is a key frame.
    void AddKey(const KeyFrameEntry& key) { m_keys.push_back(key); }

    std::size_t Count() const { return m_keys.size(); }

private:
    std::vector<KeyFrameEntry> m_keys;
    bool m_known = false;
    std::int64_t m_fileSize = 0;
    std::int64_t m_zeroPoint = 0;
    std::int64_t m_end = 0;
    std::int64_t m_endLargest = 0;
};

#endif

// What the time seeks of one open recording have learned about it, so that a
// later seek need not walk again from the first section: the time of the
// first video frame, and places just after video frames, each with the
// largest elapsed time of any video frame up to it.
//
// A walk that starts at such a place lands exactly where a walk from the
// first video frame would, for every target above the place's largest
// elapsed time: no frame before it reached the target, so the first walk
// would have passed it still looking. Frame times that step backwards only
// keep the largest elapsed time from growing. Recordings only grow at their
// end, so what lies before a place stays as it was learned; a file shorter
// than before is another file, and everything learned is dropped.
#ifndef LOCALPLAYER_SEEKCHECKPOINTS_H
#define LOCALPLAYER_SEEKCHECKPOINTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SeekCheckpoint {
    // The file position just after a video frame's record.
    std::int64_t position;
    // The largest elapsed milliseconds of the video frames up to there.
    std::int64_t largestElapsed;
};

class SeekCheckpoints {
public:
    // Places are at least spacing bytes apart; when maxCount of them are
    // kept, every second one goes and the spacing doubles.
    static constexpr std::int64_t kSpacing = 64 * 1024;
    static constexpr std::size_t kMaxCount = 4096;

    explicit SeekCheckpoints(std::int64_t spacing = kSpacing, std::size_t maxCount = kMaxCount)
        : m_firstSpacing(spacing),
          m_spacing(spacing),
          m_maxCount(std::max<std::size_t>(maxCount, 2)) {}

    void Reset() {
        m_places.clear();
        m_spacing = m_firstSpacing;
        m_fileSize = 0;
        m_zeroPoint = 0;
    }

    // Keeps what was learned only while the file is at least as long as then.
    void CheckFileSize(std::int64_t size) {
        if (size < m_fileSize || size < 0) Reset();
        m_fileSize = std::max<std::int64_t>(size, 0);
    }

    bool Known() const { return !m_places.empty(); }
    // The first video frame's time in milliseconds; valid when Known().
    std::int64_t ZeroPoint() const { return m_zeroPoint; }

    // The first video frame: its time, and the position after its record.
    void Start(std::int64_t zeroPoint, std::int64_t position) {
        m_places.assign(1, SeekCheckpoint{position, 0});
        m_zeroPoint = zeroPoint;
    }

    // The latest place from which a walk for target (above 0) gives the
    // result of a walk from the first video frame; valid when Known().
    SeekCheckpoint ResumeFor(std::int64_t target) const {
        // The largest elapsed time never falls along the file.
        const auto after = std::partition_point(
            m_places.begin() + 1, m_places.end(),
            [target](const SeekCheckpoint& place) { return place.largestElapsed < target; });
        return *(after - 1);
    }

    // A walk that started at a place passed a video frame and stands after
    // it; a place is kept where this extends what is known far enough.
    void Passed(std::int64_t position, std::int64_t largestElapsed) {
        if (m_places.empty() || position - m_places.back().position < m_spacing) return;
        if (m_places.size() >= m_maxCount) Thin();
        m_places.push_back(SeekCheckpoint{position, largestElapsed});
    }

    std::size_t Count() const { return m_places.size(); }

private:
    void Thin() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_places.size(); i += 2) m_places[kept++] = m_places[i];
        m_places.resize(kept);
        m_spacing *= 2;
    }

    std::vector<SeekCheckpoint> m_places;
    std::int64_t m_firstSpacing;
    std::int64_t m_spacing;
    std::size_t m_maxCount;
    std::int64_t m_fileSize = 0;
    std::int64_t m_zeroPoint = 0;
};

#endif

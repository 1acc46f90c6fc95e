#include "PicturePlan.h"

#include <algorithm>
#include <utility>

namespace localplayer {
namespace {

// Walks the run once, keeping the records since the last key frame.
class PlanWalk {
public:
    PlanWalk(const std::string& path, const RunOutline& outline, const PictureTimes& times)
        : m_times(times),
          m_firstMs(outline.firstVideoMs),
          m_plan{{}, outline.records, RecordWindows(path, outline.records)} {
        // The decoder's codec comes from the first key frame.
        if (outline.firstKey) Hold(*outline.firstKey, {outline.firstKeyRecord});
    }

    PicturePlan Walk(const std::string& path) {
        RecordIndex index(path);
        for (std::size_t i = 0; const auto r = index.Next(); ++i) {
            if (r->CountedKeyFrame()) {
                m_sinceKey.clear();
                m_key = i;
            }
            if (!m_key) continue;
            m_sinceKey.push_back(*r);
            if (r->videoLength > 0 && Picture(i, *r)) break;
        }
        return std::move(m_plan);
    }

private:
    // True once the end is found.
    bool Picture(std::size_t i, const RecordInfo& r) {
        const long long elapsed = r.TimeMs() - m_firstMs;
        if (m_t < m_times.end && elapsed >= m_t) {
            const bool past = m_times.before && r.TimeMs() >= *m_times.before;
            if (!past && (m_plan.pictures.empty() || m_plan.pictures.back() != i)) {
                m_plan.pictures.push_back(i);
                Hold(*m_key, {m_sinceKey.begin(), m_sinceKey.end()});
            }
            // Every time up to this picture's lands on it.
            const long long step = std::max(m_times.step, 1LL);
            m_t = m_times.from + ((elapsed - m_times.from) / step + 1) * step;
        }
        if (m_t >= m_times.end && elapsed >= m_times.end) {
            m_plan.end = i;
            return true;
        }
        return false;
    }

    void Hold(std::size_t first, std::vector<RecordInfo> records) {
        const std::size_t from = std::max(first, m_held);
        if (from >= first + records.size()) return;
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(from - first));
        m_held = from + records.size();
        m_plan.records.Add(from, std::move(records));
    }

    const PictureTimes& m_times;
    long long m_firstMs;
    long long m_t = m_times.from;  // the first time not yet given a picture
    PicturePlan m_plan;
    std::optional<std::size_t> m_key;  // the last key frame's number
    std::vector<RecordInfo> m_sinceKey;
    std::size_t m_held = 0;  // one past the last record held
};

}  // namespace

RunOutline OutlineRun(const std::string& path) {
    RunOutline outline;
    RecordIndex index(path);
    std::size_t i = 0;
    for (; const auto r = index.Next(); ++i) {
        if (!outline.firstVideo && r->CountedVideo()) {
            outline.firstVideo = i;
            outline.firstVideoMs = r->TimeMs();
        }
        if (!outline.firstKey && r->CountedKeyFrame()) {
            outline.firstKey = i;
            outline.firstKeyRecord = *r;
        }
        if (r->videoLength > 0) {
            outline.lastPicture = outline.firstKey ? std::optional<std::size_t>(i) : std::nullopt;
            outline.lastPictureMs = r->TimeMs();
        }
    }
    outline.records = i;
    return outline;
}

PicturePlan PlanPictures(const std::string& path, const RunOutline& outline,
                         const PictureTimes& times) {
    return PlanWalk(path, outline, times).Walk(path);
}

}  // namespace localplayer

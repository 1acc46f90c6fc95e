#include "PicturePlan.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace localplayer {
namespace {

// Takes record number `i` into the outline.
void Outline(RunOutline& outline, std::size_t i, const RecordInfo& r) {
    if (!outline.firstVideo && r.CountedVideo()) {
        outline.firstVideo = i;
        outline.firstVideoMs = r.TimeMs();
    }
    if (!outline.firstKey && r.CountedKeyFrame()) {
        outline.firstKey = i;
        outline.firstKeyRecord = r;
    }
    if (r.videoLength > 0) {
        outline.lastPicture = outline.firstKey ? std::optional<std::size_t>(i) : std::nullopt;
        outline.lastPictureMs = r.TimeMs();
    }
    outline.records = i + 1;
}

// Walks the run once, keeping the records since the last key frame; with
// `outlining`, the outline is learned on the way and the times counted from
// the first video frame as it passes.
class PlanWalk {
public:
    PlanWalk(RunOutline& outline, const PictureTimes& times, bool outlining)
        : m_outline(outline), m_times(times), m_t(times.from), m_outlining(outlining) {
        // The decoder's codec comes from the first key frame.
        if (!outlining && outline.firstKey) Hold(*outline.firstKey, {outline.firstKeyRecord});
    }

    PicturePlan Walk(const std::string& path) {
        RecordIndex index(path);
        for (std::size_t i = 0; const auto r = index.Next(); ++i) {
            if (m_outlining) {
                Outline(m_outline, i, *r);
                // The times count from the first video frame, which comes
                // before every picture.
                if (m_outline.firstVideo == i && m_timesOf) {
                    m_times = m_timesOf(m_outline.firstVideoMs);
                    m_times.end = std::numeric_limits<long long>::max();
                    m_t = m_times.from;
                }
            }
            if (m_outlining && m_outline.firstKey == i) Hold(i, {*r});
            if (r->CountedKeyFrame()) {
                m_sinceKey.clear();
                m_key = i;
            }
            if (!m_key) continue;
            m_sinceKey.push_back(*r);
            if (r->videoLength > 0 && Picture(i, *r)) break;
        }
        PicturePlan plan{std::move(m_pictures), m_outline.records,
                         RecordWindows(path, m_outline.records)};
        for (auto& [first, records] : m_windows) plan.records.Add(first, std::move(records));
        m_end = std::min(m_end, plan.end);
        plan.end = m_end;
        return plan;
    }

    // With outlining: the times, from the first video frame's Unix milliseconds.
    void TimesFrom(std::function<PictureTimes(long long)> timesOf) {
        m_timesOf = std::move(timesOf);
    }
    const PictureTimes& Times() const { return m_times; }
    // The times each picture was first found for.
    const std::vector<long long>& FirstTimes() const { return m_firstTimes; }
    // The largest time after the first video frame of a picture.
    long long LatestPicture() const { return m_latest; }

private:
    // True once the end is found.
    bool Picture(std::size_t i, const RecordInfo& r) {
        const long long elapsed = r.TimeMs() - m_outline.firstVideoMs;
        m_latest = std::max(m_latest, elapsed);
        if (m_t < m_times.end && elapsed >= m_t) {
            const bool past = m_times.before && r.TimeMs() >= *m_times.before;
            if (!past && (m_pictures.empty() || m_pictures.back() != i)) {
                m_pictures.push_back(i);
                m_firstTimes.push_back(m_t);
                Hold(*m_key, {m_sinceKey.begin(), m_sinceKey.end()});
            }
            // Every time up to this picture's lands on it.
            const long long step = std::max(m_times.step, 1LL);
            m_t = m_times.from + ((elapsed - m_times.from) / step + 1) * step;
        }
        if (m_t >= m_times.end && elapsed >= m_times.end) {
            m_end = i;
            return true;
        }
        return false;
    }

    void Hold(std::size_t first, std::vector<RecordInfo> records) {
        const std::size_t from = std::max(first, m_held);
        if (from >= first + records.size()) return;
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(from - first));
        m_held = from + records.size();
        m_windows.emplace_back(from, std::move(records));
    }

    RunOutline& m_outline;
    PictureTimes m_times;
    long long m_t;  // the first time not yet given a picture
    bool m_outlining;
    std::function<PictureTimes(long long)> m_timesOf;
    std::vector<std::size_t> m_pictures;
    std::vector<long long> m_firstTimes;
    std::size_t m_end = std::numeric_limits<std::size_t>::max();
    long long m_latest = std::numeric_limits<long long>::min();
    std::optional<std::size_t> m_key;  // the last key frame's number
    std::vector<RecordInfo> m_sinceKey;
    std::vector<std::pair<std::size_t, std::vector<RecordInfo>>> m_windows;
    std::size_t m_held = 0;  // one past the last record held
};

}  // namespace

RunOutline OutlineRun(const std::string& path) {
    RunOutline outline;
    RecordIndex index(path);
    for (std::size_t i = 0; const auto r = index.Next(); ++i) Outline(outline, i, *r);
    return outline;
}

PicturePlan PlanPictures(const std::string& path, const RunOutline& outline,
                         const PictureTimes& times) {
    RunOutline known = outline;
    return PlanWalk(known, times, false).Walk(path);
}

PicturePlan PlanPicturesToLast(const std::string& path, RunOutline& outline,
                               const std::function<PictureTimes(long long firstMs)>& timesOf) {
    outline = RunOutline();
    PlanWalk walk(outline, {}, true);
    walk.TimesFrom(timesOf);
    PicturePlan plan = walk.Walk(path);
    if (!outline.HasPicture()) return plan;
    const PictureTimes times = timesOf(outline.firstVideoMs);
    const long long end = std::min(times.end, outline.lastPictureMs - outline.firstVideoMs + 1);
    // The times from the end on find no picture of theirs.
    const auto kept = std::lower_bound(walk.FirstTimes().begin(), walk.FirstTimes().end(), end);
    plan.pictures.resize(static_cast<std::size_t>(kept - walk.FirstTimes().begin()));
    plan.end = outline.records;
    // Only where times step back does a picture before the last lie at or
    // after the end.
    if (walk.LatestPicture() >= end) {
        const PicturePlan after = PlanPictures(path, outline, {end, end + 1, 1, std::nullopt});
        if (!after.pictures.empty()) plan.end = after.pictures.front();
    }
    return plan;
}

}  // namespace localplayer

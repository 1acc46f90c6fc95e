/*
 * Finds a time range in one pass over the records. Add fixes the index of the first record at or
 * after the start, then that of the next one at or after the end, while keeping the facts that
 * explain an empty range; the other methods derive their answers from that state.
 */
#include "time/RangeFinder.h"

namespace localplayer {

bool RangeFinder::Add(const RecordInfo& r) {
    const long long t = r.TimeMs();
    if (!m_facts.any) {
        m_facts.any = true;
        m_facts.frontMs = t;
    }
    if (!m_firstVideoMs && r.CountedVideo()) {
        m_firstVideoMs = t;
    }
    if (!m_first) {
        if (r.CountedKeyFrame()) {
            m_keyMs = t;
        }
        if (!m_start || t >= *m_start) {
            m_first = m_count;
            m_firstRecord = r;
            if (m_count > 0 && m_start) {
                // backMs still holds the previous record's time here; it moves on only below.
                m_facts.gap = std::pair(m_facts.backMs, t);
            }
        }
    }
    // The record that just became the first can also be the end: with bounds 1000 and 2000 and a
    // record at 2500, both indexes are equal and the range is empty.
    if (m_first && !m_endIndex) {
        if (m_end && t >= *m_end) {
            m_endIndex = m_count;
        } else {
            m_lastEnd = r.End();
        }
    }
    m_facts.backMs = t;
    ++m_count;
    // Why a range holds nothing may take the last record's time.
    return !(m_endIndex && *m_endIndex > *m_first);
}

void RangeFinder::Walk(RecordIndex& index) {
    while (const auto r = index.Next()) {
        if (!Add(*r)) {
            return;
        }
    }
}

std::optional<RangeFrames> RangeFinder::Frames() const {
    if (!m_first) {
        return std::nullopt;
    }
    const std::size_t end = m_endIndex.value_or(m_count);
    if (end == *m_first) {
        return std::nullopt;
    }
    return RangeFrames{*m_first, end};
}

std::string RangeFinder::EmptyText() const { return EmptyRangeText(m_start, m_end, m_facts); }

std::optional<long> RangeFinder::SeekSeconds() const {
    if (!m_first || !m_firstVideoMs || !m_keyMs) {
        return std::nullopt;
    }
    // Rounds down to whole seconds: 2999 ms gives 2, and 999 ms gives nothing.
    const long long elapsed = *m_keyMs - *m_firstVideoMs;
    // A seek to 0 s goes to the first record, as playback starts.
    return elapsed >= 1000 ? std::optional<long>(static_cast<long>(elapsed / 1000)) : std::nullopt;
}

}  // namespace localplayer

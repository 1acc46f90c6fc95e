/*
 * Places a record by subtracting the origin and all the time cut so far. Each call builds on the
 * ones before, so a skipped or repeated record would shift the rest.
 */
#include "TimeMapper.h"

#include <algorithm>

namespace localplayer {

long long TimeMapper::Map(const RecordInfo& r, int section) {
    const long long t = r.TimeMs();
    if (m_any) {
        long long jump = t - m_previous;
        // With a step of 40 ms, a jump of 5000 ms into a new section removes 4960 and leaves 40.
        if (section != m_section && m_closeGaps && jump > Step()) {
            m_removed += jump - Step();
            jump = Step();
        }
        // Measures what the section rule left of the jump, so no time is removed twice.
        if (m_longestGap && jump > *m_longestGap) {
            m_removed += jump - *m_longestGap;
            if (m_plan != nullptr) {
                m_plan->shortenedGaps.push_back({m_previous, jump, *m_longestGap});
            }
            jump = *m_longestGap;
        }
        if (m_plan != nullptr) {
            m_plan->longestGapMs = std::max(m_plan->longestGapMs, jump);
        }
    }
    long long mapped = t - m_origin - m_removed;
    if (r.videoLength > 0) {
        // Only pictures of one section set the step; otherwise the jump between sections would
        // pass for a frame step.
        if (m_anyVideo && section == m_section && t > m_previousVideo) {
            m_step = t - m_previousVideo;
        }
        // Containers want each picture later than the one before.
        if (m_anyVideo) {
            mapped = std::max(mapped, m_lastVideo + 1);
        }
        m_anyVideo = true;
        m_lastVideo = mapped;
        m_previousVideo = t;
    }
    m_any = true;
    m_previous = t;
    m_section = section;
    // A record before the origin is placed at 0.
    return std::max(mapped, 0LL);
}

}  // namespace localplayer

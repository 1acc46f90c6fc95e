/*
 * Trims payloads in sample positions counted from the export's start, against the end of the
 * samples already kept and the export's end.
 */
#include "AudioTimeline.h"

#include <algorithm>

namespace localplayer {

AudioTimeline::AudioTimeline(int rate, long long endMs)
    : m_rate(rate > 0 ? rate : 1), m_endSample(endMs * m_rate / 1000), m_slack(m_rate / 25) {}

AudioTimeline::Kept AudioTimeline::Place(long long startMs, long long samples) {
    const long long start = startMs * m_rate / 1000;
    Kept kept;
    // At 8000 Hz the slack is 320 samples: with 8400 held, a payload at 1000 ms (sample 8000)
    // loses its first 400; with 8300 held, none.
    if (m_any && m_heldEnd > start + m_slack) {
        kept.skip = std::min(samples, m_heldEnd - start);
    }
    const long long first = start + kept.skip;
    kept.count = std::clamp(std::min(samples - kept.skip, m_endSample - first), 0LL, samples);
    kept.startMs = first * 1000 / m_rate;
    m_trimmed += samples - kept.count;
    if (kept.count > 0) {
        m_heldEnd = std::max(m_heldEnd, first + kept.count);
        m_any = true;
    }
    return kept;
}

long long AudioTimeline::TrimmedMs() const { return m_trimmed * 1000 / m_rate; }

}  // namespace localplayer

/*
 * Turns the player's running total of reported frames into a record index and back, counted from
 * the point Restart sets.
 */
#include "PlaybackPosition.h"

#include <algorithm>

namespace localplayer {

void PlaybackPosition::Restart(std::size_t next, long long counted,
                               std::optional<std::size_t> shown) {
    m_next = next;
    m_counted = counted;
    m_before = shown;
}

std::optional<std::size_t> PlaybackPosition::Shown(long long counted) const {
    const long long handed = counted - m_counted;
    if (handed <= 0 || m_records == 0) {
        return m_before;
    }
    // After Restart(100, 40, ...) a count of 41 gives 100 and 43 gives 102; counts past the end
    // stay on the last record.
    return std::min(m_next + static_cast<std::size_t>(handed) - 1, m_records - 1);
}

long long PlaybackPosition::CountAt(std::size_t index) const {
    return m_counted + static_cast<long long>(index) - static_cast<long long>(m_next) + 1;
}

}  // namespace localplayer

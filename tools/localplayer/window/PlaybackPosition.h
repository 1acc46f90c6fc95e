// Which frame record the window shows. The player reports every record it
// hands over; counted from where it was last put (the start, a seek, a run
// of single frames), the count names the record exactly, with its
// milliseconds and its number in the file.
#ifndef TOOLS_LOCALPLAYER_WINDOW_PLAYBACK_POSITION_H
#define TOOLS_LOCALPLAYER_WINDOW_PLAYBACK_POSITION_H

#include <cstddef>
#include <optional>

namespace localplayer {

class PlaybackPosition {
public:
    explicit PlaybackPosition(std::size_t records) : m_records(records) {}

    // The player hands over record `next` next, `counted` frames having been
    // reported in all; `shown` stays the answer until that record comes.
    void Restart(std::size_t next, long long counted, std::optional<std::size_t> shown);
    // The record handed over last once `counted` frames are reported.
    std::optional<std::size_t> Shown(long long counted) const;
    // The count at which record `index` has been handed over.
    long long CountAt(std::size_t index) const;
    std::size_t Records() const { return m_records; }

private:
    std::size_t m_records;
    std::size_t m_next = 0;
    long long m_counted = 0;
    std::optional<std::size_t> m_before;
};

}  // namespace localplayer

#endif

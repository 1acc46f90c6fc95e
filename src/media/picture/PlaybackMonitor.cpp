/*
 * Counts the frames and seconds that the player reports on its worker thread, and lets the main
 * thread read or wait for them under one mutex. Nothing resets the count or the end flag, so frame
 * limits are totals over the monitor's life.
 */
#include "PlaybackMonitor.h"

#include <utility>

namespace localplayer {

void PlaybackMonitor::Attach(LocalPlayerInterface& player) {
    // Set before the callback is registered, so that the first report can already pause.
    m_player = &player;
    player.SetProcessCallBack(&PlaybackMonitor::OnProcess, this);
}

void PlaybackMonitor::OnProcess(PlayState state, long long time, void* userData) {
    static_cast<PlaybackMonitor*>(userData)->Record(state, time);
}

void PlaybackMonitor::Record(PlayState state, long long time) {
    std::lock_guard lock(m_mutex);
    if (state == PLAYSTATE_END) {
        m_state.ended = true;
        m_ended.notify_all();
        // Frame waiters wake too, as their count may never be reached.
        m_played.notify_all();
        return;
    }
    ++m_state.frames;
    m_played.notify_all();
    // Any change counts, also a step back: times 7, 7, 8 add second 7 at frame 1 and 8 at frame 3.
    if (time != m_state.second) {
        m_newSeconds.push_back({time, m_state.frames});
    }
    m_state.second = time;
    // Callbacks may call back into the player; Pause only ends the turn.
    const bool atFrame = m_pauseAtFrames && m_state.frames >= *m_pauseAtFrames;
    // The limit stays set, so each later frame pauses again until PauseAtFrames changes it.
    if (atFrame && m_player != nullptr) {
        m_player->Pause();
    }
}

void PlaybackMonitor::PauseAtFrames(std::optional<long long> frames) {
    std::lock_guard lock(m_mutex);
    m_pauseAtFrames = frames;
}

PlaybackState PlaybackMonitor::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::vector<SecondReached> PlaybackMonitor::TakeNewSeconds() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_newSeconds, {});
}

bool PlaybackMonitor::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, timeout, [this] { return m_state.ended; });
}

bool PlaybackMonitor::WaitForFrames(long long frames, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Waiting for 10 frames when playback ends after 8 returns false at once.
    m_played.wait_for(lock, timeout, [&] { return m_state.frames >= frames || m_state.ended; });
    return m_state.frames >= frames;
}

}  // namespace localplayer

/*
 * Follows a playback from the player's process callback and lets other threads wait on it. Attach
 * registers the callback; Record then counts frames, notes new seconds and pauses at a set time or
 * frame, all under one mutex. PlayToEnd starts the player and alternates short waits with the
 * caller's tick until playback ends, Ctrl-C is seen or tick returns false. The monitor must be
 * attached first, because only the callback's end state releases those waits.
 */
#include "PlaybackMonitor.h"

#include "CommandError.h"
#include "Interrupt.h"

#include <utility>

namespace lpcli {
namespace {

// Short enough for a lively progress line and a prompt reaction to Ctrl-C.
constexpr std::chrono::milliseconds kTick{100};
// The player ends within one frame of Stop; this leaves room for a slow disk.
constexpr std::chrono::seconds kStopTimeout{30};

PlaybackOutcome StopAndWait(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                            const std::string& path, PlaybackOutcome outcome) {
    StopPlayback(player, monitor, path);
    return outcome;
}

}  // namespace

void StopPlayback(LocalPlayerInterface& player, PlaybackMonitor& monitor, const std::string& path) {
    // Stop alone does not prove that the callbacks are over, so this returns only once the end
    // state has arrived, and throws after 30 s without it.
    player.Stop();
    if (!monitor.WaitForEnd(kStopTimeout)) {
        throw CommandError(
            path, "playback did not stop within " + std::to_string(kStopTimeout.count()) + " s");
    }
}

void PlaybackMonitor::Attach(LocalPlayerInterface& player) {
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
        // Waiters for a frame count must wake too, since no further frame will reach their target.
        m_played.notify_all();
        return;
    }
    ++m_state.frames;
    m_played.notify_all();
    // Frames of one second share a time: times 5, 5, 6 list second 5 at frame 1 and second 6 at
    // frame 3.
    if (time != m_state.second) {
        m_newSeconds.push_back({time, m_state.frames});
    }
    m_state.second = time;
    // Callbacks may call back into the player; Pause only ends the turn.
    const bool atTime = m_pauseAtMs && time * 1000 >= *m_pauseAtMs;
    const bool atFrame = m_pauseAtFrames && m_state.frames >= *m_pauseAtFrames;
    if ((atTime || atFrame) && m_player != nullptr) {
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
    // Leaves an empty list behind, so each second is handed out once.
    return std::exchange(m_newSeconds, {});
}

bool PlaybackMonitor::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, timeout, [this] { return m_state.ended; });
}

bool PlaybackMonitor::WaitForFrames(long long frames, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_played.wait_for(lock, timeout, [&] { return m_state.frames >= frames || m_state.ended; });
    // False after a timeout, and also when playback ended short of the target.
    return m_state.frames >= frames;
}

PlaybackOutcome PlayToEnd(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                          const std::string& path, const std::function<bool()>& tick) {
    if (player.Play() != PLAY_OK) {
        throw CommandError(path, "the player refused to play");
    }
    while (!monitor.WaitForEnd(kTick)) {
        if (InterruptRequested()) {
            return StopAndWait(player, monitor, path, PlaybackOutcome::Interrupted);
        }
        if (!tick()) {
            return StopAndWait(player, monitor, path, PlaybackOutcome::Aborted);
        }
    }
    // Ctrl-C during the last wait still counts as an interruption, though nothing is left to stop.
    return InterruptRequested() ? PlaybackOutcome::Interrupted : PlaybackOutcome::Ended;
}

}  // namespace lpcli

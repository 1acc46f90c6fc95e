// Follows playback through the process callback: frames played, the time
// of the latest one, each new second, and the one end report. The callback
// runs on the player's worker thread; everything else here runs on the
// main thread.
#ifndef LOCALPLAYER_MEDIA_PICTURE_PLAYBACK_MONITOR_H
#define LOCALPLAYER_MEDIA_PICTURE_PLAYBACK_MONITOR_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "LocalPlayerInterface.h"

namespace localplayer {

struct PlaybackState {
    long long frames = 0;
    long long second = -1;  // time of the latest frame; -1 before the first
    bool ended = false;
};

// The first frame played in a second, and how many frames came until then.
struct SecondReached {
    long long second = 0;
    long long frames = 0;
};

class PlaybackMonitor {
public:
    void Attach(LocalPlayerInterface& player);
    // Pauses playback from the callback once `frames` frames in all have
    // been played (at full speed the main thread would see it too late);
    // nothing for no such pause.
    void PauseAtFrames(std::optional<long long> frames);

    PlaybackState State() const;
    // Seconds reached since the last call, in order.
    std::vector<SecondReached> TakeNewSeconds();
    // True once the end report has come, waiting at most `timeout` for it.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // True once `frames` frames in all have been played, waiting at most
    // `timeout`; false also when playback ended before.
    bool WaitForFrames(long long frames, std::chrono::milliseconds timeout);

private:
    static void OnProcess(PlayState state, long long time, void* userData);
    void Record(PlayState state, long long time);

    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::condition_variable m_played;
    PlaybackState m_state;
    std::vector<SecondReached> m_newSeconds;
    LocalPlayerInterface* m_player = nullptr;
    std::optional<long long> m_pauseAtFrames;
};

}  // namespace localplayer

#endif

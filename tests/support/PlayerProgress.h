// Counts what the player reports through its process callback, so that a
// test waits for frames played or for the end, with generous time-outs.
#ifndef TESTS_SUPPORT_PLAYER_PROGRESS_H
#define TESTS_SUPPORT_PLAYER_PROGRESS_H

#include "LocalPlayerInterface.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class PlayerProgress {
public:
    // Every wait ends after this at the latest: only a fault takes so long.
    static constexpr std::chrono::seconds kWait{60};

    static void OnProcess(PlayState state, long long, void* self) {
        auto* progress = static_cast<PlayerProgress*>(self);
        std::lock_guard<std::mutex> lock(progress->m_mutex);
        if (state == PLAYSTATE_PROGRESS) ++progress->m_frames;
        if (state == PLAYSTATE_END) progress->m_ended = true;
        progress->m_changed.notify_all();
    }
    // Until `frames` frames in all were played.
    bool WaitFor(int frames) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_frames >= frames; });
    }
    // Until `count` more frames than now were played.
    bool WaitForMore(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int target = m_frames + count;
        return m_changed.wait_for(lock, kWait, [&] { return m_frames >= target; });
    }
    bool WaitForEnd() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_ended; });
    }
    int Frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_frames = 0;
    bool m_ended = false;
};

#endif

// Counts what the player reports through its process callback, so that a
// test waits for a frame played or for the end, with generous time-outs.
#ifndef TESTS_WINDOWS_PLAYER_PROGRESS_H
#define TESTS_WINDOWS_PLAYER_PROGRESS_H

#include "LocalPlayerInterface.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class PlayerProgress {
public:
    static void OnProcess(PlayState state, long long, void* self) {
        auto* progress = static_cast<PlayerProgress*>(self);
        std::lock_guard<std::mutex> lock(progress->m_mutex);
        if (state == PLAYSTATE_PROGRESS) ++progress->m_frames;
        if (state == PLAYSTATE_END) progress->m_ended = true;
        progress->m_changed.notify_all();
    }
    bool WaitFor(int frames) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_frames >= frames; });
    }
    bool WaitForEnd() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_ended; });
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

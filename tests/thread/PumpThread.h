// A stand-in for the frame pump: takes the mutex, holds it and lets it go,
// over and over, counting its turns. It holds it by spinning for some
// microseconds (playing) or by sleeping (idling). The thread tests and the
// mutex benchmark share it.
#ifndef TESTS_THREAD_PUMP_THREAD_H
#define TESTS_THREAD_PUMP_THREAD_H

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Platform.h"

namespace threadtest {

class PumpThread {
public:
    PumpThread(HANDLE mutex, std::chrono::microseconds spin, DWORD sleepMilliseconds)
        : m_mutex(mutex), m_spin(spin), m_sleep(sleepMilliseconds), m_thread([this] { Loop(); }) {}
    PumpThread(const PumpThread&) = delete;
    PumpThread& operator=(const PumpThread&) = delete;
    ~PumpThread() {
        m_stop = true;
        m_thread.join();
    }

    long Turns() const { return m_turns.load(); }

private:
    void Loop() {
        while (!m_stop.load()) {
            WaitForSingleObject(m_mutex, INFINITE);
            m_turns.fetch_add(1);
            Hold();
            ReleaseMutex(m_mutex);
        }
    }

    void Hold() const {
        if (m_sleep > 0) {
            Sleep(m_sleep);
            return;
        }
        const auto end = std::chrono::steady_clock::now() + m_spin;
        while (std::chrono::steady_clock::now() < end) {
        }
    }

    HANDLE m_mutex;
    std::chrono::microseconds m_spin;
    DWORD m_sleep;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_turns{0};
    std::thread m_thread;
};

}  // namespace threadtest

#endif

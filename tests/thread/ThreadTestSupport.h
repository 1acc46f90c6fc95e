// Helpers shared by the threading tests. They wait with generous time-outs,
// so a fault that blocks a thread fails the test instead of hanging the run.
#ifndef TESTS_THREAD_THREAD_TEST_SUPPORT_H
#define TESTS_THREAD_THREAD_TEST_SUPPORT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/Platform.h"
#include "thread/BaseJob.h"

namespace threadtest {

// Long enough for a loaded machine, ThreadSanitizer and Wine.
inline constexpr std::chrono::seconds kPatience{30};

// A one-way signal between threads.
class Flag {
public:
    void Set() {
        std::lock_guard lock(m_lock);
        m_set = true;
        m_changed.notify_all();
    }

    bool IsSet() {
        std::lock_guard lock(m_lock);
        return m_set;
    }

    // False when the flag was still clear after the patience ran out.
    bool WaitFor() {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kPatience, [&] { return m_set; });
    }

    void Wait() {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_set; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Ends the process when the scope it guards has not finished in time: a
// thread blocked for good cannot be unwound, and its test must not hang.
class Watchdog {
public:
    explicit Watchdog(std::string what) : m_what(std::move(what)), m_thread([this] { Guard(); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    ~Watchdog() {
        m_done.Set();
        m_thread.join();
    }

private:
    void Guard() {
        if (m_done.WaitFor()) return;
        std::fprintf(stderr, "Still blocked after %lld s: %s\n",
                     static_cast<long long>(kPatience.count()), m_what.c_str());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    std::string m_what;
    Flag m_done;
    std::thread m_thread;
};

// A mutex of its own for tests of the kernel calls.
class KernelMutex {
public:
    KernelMutex() : m_handle(CreateMutexA(nullptr, FALSE, nullptr)) {}
    KernelMutex(const KernelMutex&) = delete;
    KernelMutex& operator=(const KernelMutex&) = delete;
    ~KernelMutex() {
        if (m_handle != nullptr) CloseHandle(m_handle);
    }

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// A thread that asks for a mutex, notes a value at the moment it gets it,
// and lets the mutex go again.
class Contender {
public:
    Contender(HANDLE mutex, const std::atomic<int>& observed)
        : m_mutex(mutex), m_observed(observed), m_thread([this] { Take(); }) {
        m_asking.WaitFor();
    }
    Contender(const Contender&) = delete;
    Contender& operator=(const Contender&) = delete;
    ~Contender() { Join(); }

    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }

    // The value seen on acquisition; valid after Join.
    int Seen() const { return m_seen; }
    DWORD WaitResult() const { return m_waitResult; }
    BOOL ReleaseResult() const { return m_releaseResult; }

private:
    void Take() {
        m_asking.Set();
        m_waitResult = WaitForSingleObject(m_mutex, INFINITE);
        m_seen = m_observed.load();
        m_releaseResult = ReleaseMutex(m_mutex);
    }

    HANDLE m_mutex;
    const std::atomic<int>& m_observed;
    Flag m_asking;
    int m_seen = -1;
    DWORD m_waitResult = WAIT_FAILED;
    BOOL m_releaseResult = FALSE;
    std::thread m_thread;
};

// A job that records what its thread object does with it. Its Run either
// returns at once or waits for Stop; after Stop it lingers briefly, so that
// a caller that does not wait for Run would see it unfinished.
class TestJob final : public BaseJob {
public:
    enum class Ending { OnStop, OnItsOwn };

    explicit TestJob(Ending ending) : m_ending(ending) {}

    void Run() override {
        m_runThread = std::this_thread::get_id();
        ++m_runs;
        entered.Set();
        if (m_ending == Ending::OnStop) {
            m_stopped.Wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ended.Set();
    }

    void Stop() override {
        ++m_stops;
        m_stopped.Set();
    }

    HANDLE Mutex() const { return m_mutex; }
    int Runs() const { return m_runs.load(); }
    int Stops() const { return m_stops.load(); }
    // Valid once Run has ended.
    std::thread::id RunThread() const { return m_runThread; }

    Flag entered;
    Flag ended;

private:
    Ending m_ending;
    Flag m_stopped;
    std::atomic<int> m_runs{0};
    std::atomic<int> m_stops{0};
    std::thread::id m_runThread;
};

}  // namespace threadtest

#endif

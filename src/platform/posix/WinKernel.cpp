#include "platform/posix/WinKernel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    virtual DWORD Wait() = 0;
};

// A recursive mutex that hands ownership straight to the longest waiter on
// release, as a kernel mutex does. A thread that releases and at once asks
// again queues behind the waiters instead of winning every time.
class RecursiveMutex final : public KernelObject {
public:
    DWORD Wait() override {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock lock(m_lock);
        if (m_depth > 0 && m_owner == self) {
            ++m_depth;
            return WAIT_OBJECT_0;
        }
        if (m_depth == 0 && m_waiters.empty()) {
            m_owner = self;
            m_depth = 1;
            return WAIT_OBJECT_0;
        }
        m_waiters.push_back(self);
        m_handedOver.wait(lock, [&] { return m_depth > 0 && m_owner == self; });
        return WAIT_OBJECT_0;
    }

    BOOL Release() {
        std::lock_guard lock(m_lock);
        if (m_depth == 0 || m_owner != std::this_thread::get_id()) return 0;
        if (--m_depth > 0) return 1;
        m_owner = std::thread::id();
        if (!m_waiters.empty()) {
            m_owner = m_waiters.front();
            m_waiters.pop_front();
            m_depth = 1;
            m_handedOver.notify_all();
        }
        return 1;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_handedOver;
    std::deque<std::thread::id> m_waiters;
    std::thread::id m_owner;
    unsigned m_depth = 0;
};

// What the thread itself and its handle share; it outlives whichever ends last.
struct ThreadState {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

class Thread final : public KernelObject {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter)
        : m_state(std::make_shared<ThreadState>()) {
        m_thread = std::thread([state = m_state, start, parameter] {
            start(parameter);
            std::lock_guard lock(state->lock);
            state->done = true;
            state->ended.notify_all();
        });
    }

    ~Thread() override {
        // A closed handle does not end its thread; the thread finishes alone.
        std::lock_guard lock(m_joinLock);
        if (!m_thread.joinable()) return;
        if (HasEnded() && m_thread.get_id() != std::this_thread::get_id()) {
            m_thread.join();
        } else {
            m_thread.detach();
        }
    }

    DWORD Wait() override {
        if (m_thread.get_id() == std::this_thread::get_id()) return WAIT_FAILED;
        WaitEnded();
        std::lock_guard lock(m_joinLock);
        if (m_thread.joinable()) m_thread.join();
        return WAIT_OBJECT_0;
    }

private:
    bool HasEnded() {
        std::lock_guard lock(m_state->lock);
        return m_state->done;
    }

    void WaitEnded() {
        std::unique_lock lock(m_state->lock);
        m_state->ended.wait(lock, [&] { return m_state->done; });
    }

    std::shared_ptr<ThreadState> m_state;
    std::mutex m_joinLock;
    std::thread m_thread;
};

KernelObject* FromHandle(HANDLE handle) { return static_cast<KernelObject*>(handle); }

}  // namespace

HANDLE CreateMutexA(void* attributes, BOOL initialOwner, const char* name) {
    if (attributes != nullptr || name != nullptr) return nullptr;
    auto* mutex = new (std::nothrow) RecursiveMutex();
    if (mutex != nullptr && initialOwner) mutex->Wait();
    return static_cast<KernelObject*>(mutex);
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto* object = dynamic_cast<RecursiveMutex*>(FromHandle(mutex));
    return object != nullptr ? object->Release() : 0;
}

HANDLE CreateThread(void* attributes, std::size_t /*stackSize*/, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId) {
    // std::thread takes the system's default stack; the player asks for it too.
    if (attributes != nullptr || start == nullptr || creationFlags != 0) return nullptr;
    try {
        auto* thread = new Thread(start, parameter);
        static std::atomic<DWORD> nextId{1};
        if (threadId != nullptr) *threadId = nextId++;
        return static_cast<KernelObject*>(thread);
    } catch (const std::exception&) {
        return nullptr;
    }
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    if (object == nullptr || milliseconds != INFINITE) return WAIT_FAILED;
    return FromHandle(object)->Wait();
}

BOOL CloseHandle(HANDLE object) {
    if (object == nullptr) return 0;
    delete FromHandle(object);
    return 1;
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void OutputDebugStringA(const char* text) {
    // There is no debugger output channel here; standard error stands in.
    if (text != nullptr) std::fputs(text, stderr);
}

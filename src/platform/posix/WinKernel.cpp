#include "platform/posix/WinKernel.h"

#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// What a handle stands for, so that a call can refuse a handle of another kind.
enum class Kind { Mutex, Event, Thread };

class KernelObject {
public:
    explicit KernelObject(Kind kind) : m_kind(kind) {}
    virtual ~KernelObject() = default;
    virtual DWORD Wait() = 0;
    Kind GetKind() const { return m_kind; }

private:
    const Kind m_kind;
};

// The state of one mutex. Its handle owns it; the threads that own the
// mutex only watch it, so closing the handle never leaves them dangling.
// Taking a free mutex nobody waits for and letting it go again are atomic
// operations alone; lock guards the queue and every hand-over to a waiter.
struct MutexState {
    // No thread (a default id) while free.
    std::atomic<std::thread::id> owner{};
    // Touched by the owner only.
    unsigned depth = 0;
    // The last owner ended without releasing; the next owner is told so.
    // Set before the mutex is let go, read by the next owner.
    std::atomic<bool> abandoned{false};
    // The thread whose record of owned mutexes holds this one; an owner
    // found there need not record it again.
    std::atomic<std::thread::id> recordedBy{};
    std::atomic<unsigned> waiterCount{0};
    std::mutex lock;
    std::condition_variable handedOver;
    std::deque<std::thread::id> waiters;

    bool TryTake(std::thread::id self) {
        // Waiters come first, even in the moment a release has just let go.
        if (waiterCount.load() != 0) return false;
        std::thread::id none;
        return owner.compare_exchange_strong(none, self);
    }

    void WaitInQueue(std::thread::id self) {
        {
            std::lock_guard guard(lock);
            waiters.push_back(self);
            waiterCount.fetch_add(1);
            // A release that let go before it saw this waiter left the mutex free.
            ClaimIfFree();
        }
        if (SpinUntilOwner(self)) return;
        std::unique_lock guard(lock);
        handedOver.wait(guard, [&] { return owner.load() == self; });
    }

    // A hand-over that comes soon, as after a control call or a frame, finds
    // the waiter still running: a thread woken from sleep may take
    // milliseconds to run, and every caller queued behind it waits that long.
    bool SpinUntilOwner(std::thread::id self) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        for (unsigned i = 1;; ++i) {
            if (owner.load() == self) return true;
            CpuRelax();
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
        }
    }

    static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // The owner lets go at depth 0: to the longest waiter, or free.
    void LetGo(std::thread::id self) {
        if (waiterCount.load() == 0) {
            owner.store(std::thread::id());
            // A waiter that came meanwhile may have missed the free mutex.
            if (waiterCount.load() == 0) return;
        }
        std::lock_guard guard(lock);
        if (owner.load() != self) {
            ClaimIfFree();
        } else if (waiters.empty()) {
            owner.store(std::thread::id());
        } else {
            owner.store(waiters.front());
            PopFront();
        }
    }

    // The caller holds lock.
    void ClaimIfFree() {
        if (waiters.empty()) return;
        std::thread::id none;
        if (owner.compare_exchange_strong(none, waiters.front())) PopFront();
    }

    // The caller holds lock; the front waiter has just been made the owner.
    void PopFront() {
        waiters.pop_front();
        waiterCount.fetch_sub(1);
        handedOver.notify_all();
    }

    DWORD TakeOwnership() {
        depth = 1;
        if (!abandoned.load(std::memory_order_relaxed)) return WAIT_OBJECT_0;
        abandoned.store(false, std::memory_order_relaxed);
        return WAIT_ABANDONED;
    }
};

// The mutexes the current thread owns, among others it owned before. When
// the thread ends, each one it still holds goes to its next waiter, as with
// a kernel mutex. An entry stays after a release, so that a thread taking
// the same mutex again and again records it once.
class OwnedMutexes {
public:
    ~OwnedMutexes() { AbandonAll(); }

    void AbandonAll() {
        const std::thread::id self = std::this_thread::get_id();
        for (const Watched& watched : m_mutexes) {
            const std::shared_ptr<MutexState> state = watched.alive.lock();
            if (state == nullptr) continue;
            // A later thread with the same id has recorded nothing yet.
            std::thread::id recorder = self;
            state->recordedBy.compare_exchange_strong(recorder, std::thread::id());
            if (state->owner.load() != self) continue;
            state->depth = 0;
            state->abandoned.store(true, std::memory_order_relaxed);
            state->LetGo(self);
        }
        m_mutexes.clear();
    }

    // The caller has just taken the mutex, which this record does not hold.
    void Record(const std::shared_ptr<MutexState>& state, std::thread::id self) {
        // Entries that another thread recorded since are of mutexes this
        // thread does not own; the mutexes of the others are gone.
        std::erase_if(m_mutexes, [&](const Watched& watched) {
            const std::shared_ptr<MutexState> alive = watched.alive.lock();
            return alive == nullptr || alive->recordedBy.load() != self;
        });
        m_mutexes.push_back({state});
        state->recordedBy.store(self);
    }

private:
    struct Watched {
        std::weak_ptr<MutexState> alive;
    };

    std::vector<Watched> m_mutexes;
};

thread_local OwnedMutexes t_ownedMutexes;

// A recursive mutex that hands ownership straight to the longest waiter on
// release, as a kernel mutex does. A thread that releases and at once asks
// again queues behind the waiters instead of winning every time.
class RecursiveMutex final : public KernelObject {
public:
    RecursiveMutex() : KernelObject(Kind::Mutex), m_state(std::make_shared<MutexState>()) {}

    DWORD Wait() override { return Take(true); }
    // WAIT_TIMEOUT at once when another thread owns it or waits for it.
    DWORD TryWait() { return Take(false); }

    BOOL Release() {
        const std::thread::id self = std::this_thread::get_id();
        MutexState& state = *m_state;
        if (state.owner.load(std::memory_order_relaxed) != self) return 0;
        if (--state.depth > 0) return 1;
        state.LetGo(self);
        return 1;
    }

private:
    DWORD Take(bool wait) {
        const std::thread::id self = std::this_thread::get_id();
        MutexState& state = *m_state;
        if (state.owner.load(std::memory_order_relaxed) == self) {
            ++state.depth;
            return WAIT_OBJECT_0;
        }
        if (!state.TryTake(self)) {
            if (!wait) return WAIT_TIMEOUT;
            state.WaitInQueue(self);
        }
        // The record is thread-local storage, slow to reach from a shared library.
        if (state.recordedBy.load() != self) t_ownedMutexes.Record(m_state, self);
        return state.TakeOwnership();
    }

    std::shared_ptr<MutexState> m_state;
};

// An unnamed event. Waiting consumes the signal of an auto-reset event only.
class Event final : public KernelObject {
public:
    Event(bool manualReset, bool signalled)
        : KernelObject(Kind::Event), m_manualReset(manualReset), m_signalled(signalled) {}

    DWORD Wait() override {
        std::unique_lock lock(m_lock);
        m_set.wait(lock, [this] { return m_signalled; });
        if (!m_manualReset) m_signalled = false;
        return WAIT_OBJECT_0;
    }

    // A wait of at most milliseconds (none for 0).
    DWORD WaitFor(DWORD milliseconds) {
        std::unique_lock lock(m_lock);
        // A wait with a time-out already past still sleeps in the kernel
        // until its timer fires: the idle pump asks after every turn.
        if (milliseconds == 0 && !m_signalled) return WAIT_TIMEOUT;
        if (!m_set.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return m_signalled; })) {
            return WAIT_TIMEOUT;
        }
        if (!m_manualReset) m_signalled = false;
        return WAIT_OBJECT_0;
    }

    void Set() {
        {
            std::lock_guard lock(m_lock);
            m_signalled = true;
        }
        m_set.notify_all();
    }

    void Reset() {
        std::lock_guard lock(m_lock);
        m_signalled = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_set;
    const bool m_manualReset;
    bool m_signalled;
};

// The length of every mapping that VirtualAlloc made, which VirtualFree,
// given size 0, has to know.
class Mappings {
public:
    void Add(void* address, std::size_t size) {
        std::lock_guard lock(m_lock);
        m_sizes[address] = size;
    }

    // 0 when address starts no mapping of ours.
    std::size_t Take(void* address) {
        std::lock_guard lock(m_lock);
        const auto found = m_sizes.find(address);
        if (found == m_sizes.end()) return 0;
        const std::size_t size = found->second;
        m_sizes.erase(found);
        return size;
    }

private:
    std::mutex m_lock;
    std::unordered_map<void*, std::size_t> m_sizes;
};

// Never destroyed: a player that lives in a static object frees its pages
// after every function-local static is gone.
Mappings& TheMappings() {
    static Mappings* const mappings = new Mappings();
    return *mappings;
}

// What the thread itself and its handle share; it outlives whichever ends last.
struct ThreadState {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

class Thread final : public KernelObject {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter)
        : KernelObject(Kind::Thread), m_state(std::make_shared<ThreadState>()) {
        m_thread = std::thread([state = m_state, start, parameter] {
            start(parameter);
            // A thread counts as ended only once its mutexes are free.
            t_ownedMutexes.AbandonAll();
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

// Null when the handle is null or of another kind.
template <typename Object>
Object* As(HANDLE handle, Kind kind) {
    KernelObject* object = FromHandle(handle);
    return object != nullptr && object->GetKind() == kind ? static_cast<Object*>(object) : nullptr;
}

}  // namespace

HANDLE CreateMutexA(void* attributes, BOOL initialOwner, const char* name) {
    if (attributes != nullptr || name != nullptr) return nullptr;
    auto* mutex = new (std::nothrow) RecursiveMutex();
    if (mutex != nullptr && initialOwner) mutex->Wait();
    return static_cast<KernelObject*>(mutex);
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto* object = As<RecursiveMutex>(mutex, Kind::Mutex);
    return object != nullptr ? object->Release() : 0;
}

HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name) {
    if (attributes != nullptr || name != nullptr) return nullptr;
    return static_cast<KernelObject*>(new (std::nothrow)
                                          Event(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    auto* object = As<Event>(event, Kind::Event);
    if (object == nullptr) return 0;
    object->Set();
    return 1;
}

BOOL ResetEvent(HANDLE event) {
    auto* object = As<Event>(event, Kind::Event);
    if (object == nullptr) return 0;
    object->Reset();
    return 1;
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
    if (object == nullptr) return WAIT_FAILED;
    KernelObject* const waited = FromHandle(object);
    if (milliseconds != INFINITE && waited->GetKind() == Kind::Event) {
        return static_cast<Event*>(waited)->WaitFor(milliseconds);
    }
    if (milliseconds == 0 && waited->GetKind() == Kind::Mutex) {
        return static_cast<RecursiveMutex*>(waited)->TryWait();
    }
    if (milliseconds != INFINITE) return WAIT_FAILED;
    return waited->Wait();
}

BOOL CloseHandle(HANDLE object) {
    if (object == nullptr) return 0;
    delete FromHandle(object);
    return 1;
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LPVOID VirtualAlloc(LPVOID address, std::size_t size, DWORD allocationType, DWORD protect) {
    if (address != nullptr || size == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
        protect != PAGE_READWRITE) {
        return nullptr;
    }
    // Anonymous pages read as zero and take memory only when first written.
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    try {
        TheMappings().Add(pages, size);
    } catch (const std::exception&) {
        munmap(pages, size);
        return nullptr;
    }
    return pages;
}

BOOL VirtualFree(LPVOID address, std::size_t size, DWORD freeType) {
    if (address == nullptr || size != 0 || freeType != MEM_RELEASE) return 0;
    const std::size_t length = TheMappings().Take(address);
    return length != 0 && munmap(address, length) == 0 ? 1 : 0;
}

void OutputDebugStringA(const char* text) {
    // There is no debugger output channel here; standard error stands in.
    if (text != nullptr) std::fputs(text, stderr);
}

// Events through the Windows names: on Windows the kernel's own, here our
// layer. The idle pump waits on a manual-reset one.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/resource.h>
#endif

#include <atomic>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"
#include "platform/Platform.h"

namespace {

using threadtest::Flag;
using threadtest::Watchdog;

// Owns one unnamed event and closes its handle at the end of the scope. Creation may leave the
// handle null, so the tests assert on Get() before they use it.
class Event {
public:
    Event(BOOL manualReset, BOOL signalled)
        : m_handle(CreateEventA(nullptr, manualReset, signalled, nullptr)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (m_handle != nullptr) CloseHandle(m_handle);
    }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// A wait does not use up the signal of a manual-reset event, so the second wait passes like the
// first. Setting it again after the reset must open it once more.
TEST(KernelEvent, ASignalledManualResetEventLetsEveryWaitThroughUntilReset) {
    const Watchdog watchdog("waiting on a signalled event");
    Event event(TRUE, TRUE);
    ASSERT_NE(event.Get(), nullptr);
    EXPECT_EQ(WaitForSingleObject(event.Get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.Get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_NE(ResetEvent(event.Get()), FALSE);
    EXPECT_NE(SetEvent(event.Get()), FALSE);
    EXPECT_EQ(WaitForSingleObject(event.Get(), INFINITE), WAIT_OBJECT_0);
}

TEST(KernelEvent, SetReleasesEveryThreadWaitingOnAResetEvent) {
    // An event that was set and then reset must block just as one created unsignalled does, so
    // both go through the same steps.
    for (BOOL initiallySet : {FALSE, TRUE}) {
        SCOPED_TRACE(initiallySet ? "set, then reset" : "created unsignalled");
        const Watchdog watchdog("threads waiting on an event");
        Event event(TRUE, initiallySet);
        ASSERT_NE(event.Get(), nullptr);
        if (initiallySet) {
            ASSERT_NE(ResetEvent(event.Get()), FALSE);
        }
        std::atomic<int> through{0};
        // Sized once and never grown, so the references the threads hold to their flags stay
        // valid.
        std::vector<Flag> started(3);
        std::vector<std::thread> waiters;
        for (Flag& flag : started) {
            waiters.emplace_back([&event, &through, &flag] {
                flag.Set();
                EXPECT_EQ(WaitForSingleObject(event.Get(), INFINITE), WAIT_OBJECT_0);
                ++through;
            });
        }
        // A flag says only that its thread is about to wait. One that gets to the wait after
        // SetEvent still passes, because the event stays signalled.
        for (Flag& flag : started) ASSERT_TRUE(flag.WaitFor());
        // Nobody has set the event since it was unsignalled, so a count above 0 means a wait
        // returned too early.
        EXPECT_EQ(through.load(), 0);
        EXPECT_NE(SetEvent(event.Get()), FALSE);
        for (std::thread& waiter : waiters) waiter.join();
        EXPECT_EQ(through.load(), 3);
    }
}

TEST(KernelEvent, AnAutoResetEventLetsOneWaitThroughPerSet) {
    const Watchdog watchdog("waiting on an auto-reset event");
    // Created signalled: the first wait takes that signal, and the waiter then needs the one from
    // SetEvent.
    Event event(FALSE, TRUE);
    ASSERT_NE(event.Get(), nullptr);
    EXPECT_EQ(WaitForSingleObject(event.Get(), INFINITE), WAIT_OBJECT_0);
    std::atomic<bool> through{false};
    std::thread waiter([&] {
        EXPECT_EQ(WaitForSingleObject(event.Get(), INFINITE), WAIT_OBJECT_0);
        through = true;
    });
    // The order of this call and the waiter's wait does not matter, since the signal is kept until
    // a wait takes it.
    EXPECT_NE(SetEvent(event.Get()), FALSE);
    waiter.join();
    EXPECT_TRUE(through.load());
}

// The idle pump asks after every turn whether it was woken: a wait of no
// time answers at once, and never sleeps in the kernel.
TEST(KernelEvent, AWaitOfNoTimeAnswersAtOnce) {
    const Watchdog watchdog("waits of no time");
    Event event(TRUE, FALSE);
    ASSERT_NE(event.Get(), nullptr);
#ifdef __linux__
    rusage before{};
    // RUSAGE_THREAD counts the calling thread alone, so the watchdog's own sleeping does not add
    // to the figure.
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
#endif
    // With 200 waits the limit below is 20 voluntary switches: a few from other causes pass, while
    // a sleep in each wait would give about 200.
    constexpr int kWaits = 200;
    for (int i = 0; i < kWaits; ++i) ASSERT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
#ifdef __linux__
    rusage after{};
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
    // A thread gives up the processor of its own accord only when it sleeps.
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, kWaits / 10);
#endif
    // The same call must also notice a signal, not just report a time-out every time.
    EXPECT_NE(SetEvent(event.Get()), FALSE);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    Event autoReset(FALSE, TRUE);
    ASSERT_NE(autoReset.Get(), nullptr);
    // A wait of no time still takes the signal of an auto-reset event, so the next one times out.
    EXPECT_EQ(WaitForSingleObject(autoReset.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset.Get(), 0), WAIT_TIMEOUT) << "the signal was taken";
}

TEST(KernelEvent, SetAndResetRefuseAHandleThatIsNoEvent) {
    EXPECT_EQ(SetEvent(nullptr), FALSE);
    EXPECT_EQ(ResetEvent(nullptr), FALSE);
    // A valid handle of another kind: SetEvent must check what the handle refers to, not only that
    // it is not null.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(SetEvent(mutex), FALSE);
    CloseHandle(mutex);
}

}  // namespace

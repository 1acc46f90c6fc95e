// The job mutex through the Windows names: on Windows the kernel's own, here
// our layer. The frame pump lets the mutex go and takes it again at once on
// every turn, so a control call gets in only because a release hands the
// mutex to a thread that is already waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PumpThread.h"
#include "ThreadTestSupport.h"
#include "platform/Platform.h"

namespace {

using threadtest::Contender;
using threadtest::KernelMutex;
using threadtest::Watchdog;

// About what handing one frame over takes. Far shorter turns would count
// the control thread's own start-up jitter as pump turns.
constexpr std::chrono::microseconds kFrameWork{20};

// The pump playing flat out (holdMilliseconds 0) or idling with its sleep.
class Pump : public threadtest::PumpThread {
public:
    Pump(HANDLE mutex, DWORD holdMilliseconds) : PumpThread(mutex, kFrameWork, holdMilliseconds) {}
};

struct HandoverCase {
    std::string name;
    DWORD pumpHoldMilliseconds;  // 0: a little work, and again at once
    int requests;
    long maxPumpTurns;  // pump turns begun between a request and its grant
};

// The pump turns that begin while the calling thread asks for the mutex.
long TurnsUntilGranted(HANDLE mutex, const Pump& pump) {
    const long before = pump.Turns();
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    const long waited = pump.Turns() - before;
    EXPECT_NE(ReleaseMutex(mutex), FALSE);
    return waited;
}

TEST(KernelMutex, IsHandedToAWaiterOnReleaseWhileAnotherThreadRetakesItAtOnce) {
    const std::vector<HandoverCase> cases = {
        // A mutex that lets the pump win keeps a request waiting for
        // hundreds to thousands of turns, or for ever.
        {"pump flat out", 0, 200, 10},
        {"pump idling, 10 ms per turn", 10, 20, 3},
    };
    for (const HandoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog("control requests against the " + c.name);
        KernelMutex mutex;
        ASSERT_NE(mutex.Get(), nullptr);
        Pump pump(mutex.Get(), c.pumpHoldMilliseconds);
        while (pump.Turns() < 2) Sleep(1);

        for (int request = 0; request < c.requests; ++request) {
            // A control call comes now and then; after a sleep the thread
            // starts its request with a fresh time slice.
            Sleep(1);
            const long first = TurnsUntilGranted(mutex.Get(), pump);
            if (first <= c.maxPumpTurns) continue;
            // A thread descheduled between reading the count and asking
            // counts the pump's turns of that time too; a mutex that lets the
            // pump win keeps the second request waiting as well.
            const long second = TurnsUntilGranted(mutex.Get(), pump);
            EXPECT_LE(second, c.maxPumpTurns)
                << "request " << request << " of " << c.requests << " waited " << first
                << " turns, and " << second << " when asked again";
            if (second > c.maxPumpTurns) break;
        }
        EXPECT_GT(pump.Turns(), c.requests) << "the pump kept the mutex busy throughout";
    }
}

TEST(KernelMutex, IsFreeToOthersOnlyAfterAsManyReleasesAsAcquisitions) {
    for (int depth : {1, 2, 5}) {
        SCOPED_TRACE("taken " + std::to_string(depth) + " times");
        const Watchdog watchdog("nested waits of the owner");
        KernelMutex mutex;
        ASSERT_NE(mutex.Get(), nullptr);
        for (int i = 0; i < depth; ++i) {
            ASSERT_EQ(WaitForSingleObject(mutex.Get(), INFINITE), WAIT_OBJECT_0);
        }

        std::atomic<int> releases{0};
        Contender contender(mutex.Get(), releases);
        for (int i = 1; i <= depth; ++i) {
            // Time for a contender that got in too early to note the shortfall.
            Sleep(20);
            releases = i;
            EXPECT_NE(ReleaseMutex(mutex.Get()), FALSE) << "release " << i;
        }
        contender.Join();
        EXPECT_EQ(contender.WaitResult(), WAIT_OBJECT_0);
        EXPECT_EQ(contender.Seen(), depth);
        EXPECT_NE(contender.ReleaseResult(), FALSE);
        EXPECT_EQ(ReleaseMutex(mutex.Get()), FALSE) << "one release more than acquisitions";
    }
}

TEST(KernelMutex, ThreadsTakingItTogetherNeverOwnItAtOnceAndNoneIsLeftWaiting) {
    // Free takes, queued takes and hand-overs all race here; a lost wake-up
    // leaves a thread waiting for ever, which the watchdog reports.
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    const Watchdog watchdog("threads taking one mutex in turn");
    KernelMutex mutex;
    ASSERT_NE(mutex.Get(), nullptr);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    long counted = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int depth = 1 + (round + t) % 3;
                for (int i = 0; i < depth; ++i) WaitForSingleObject(mutex.Get(), INFINITE);
                if (inside.fetch_add(1) != 0) ++overlaps;
                ++counted;
                inside.fetch_sub(1);
                for (int i = 0; i < depth; ++i) ReleaseMutex(mutex.Get());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counted, long{kThreads} * kRounds);
    EXPECT_EQ(ReleaseMutex(mutex.Get()), FALSE) << "left owned";
}

TEST(KernelMutex, ReleaseByAThreadThatDoesNotOwnItFails) {
    const Watchdog watchdog("releases by non-owners");
    KernelMutex mutex;
    ASSERT_NE(mutex.Get(), nullptr);
    EXPECT_EQ(ReleaseMutex(mutex.Get()), FALSE) << "never taken";

    threadtest::Flag taken;
    threadtest::Flag mayRelease;
    BOOL ownerRelease = FALSE;
    std::thread owner([&] {
        WaitForSingleObject(mutex.Get(), INFINITE);
        taken.Set();
        mayRelease.Wait();
        ownerRelease = ReleaseMutex(mutex.Get());
    });
    ASSERT_TRUE(taken.WaitFor());
    EXPECT_EQ(ReleaseMutex(mutex.Get()), FALSE) << "owned by another thread";
    mayRelease.Set();
    owner.join();
    EXPECT_NE(ownerRelease, FALSE) << "the owner's hold survives a foreign release";

    ASSERT_EQ(WaitForSingleObject(mutex.Get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_NE(ReleaseMutex(mutex.Get()), FALSE);
    EXPECT_EQ(ReleaseMutex(mutex.Get()), FALSE) << "already released";
}

// A control call tries the mutex first: a wait of no time takes a free
// mutex, and answers at once while another thread owns it.
TEST(KernelMutex, AWaitOfNoTimeTakesItOnlyWhenNoOtherThreadOwnsIt) {
    const Watchdog watchdog("trying a mutex");
    KernelMutex mutex;
    ASSERT_NE(mutex.Get(), nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0) << "again, by its owner";

    DWORD tried = WAIT_OBJECT_0;
    std::thread([&] { tried = WaitForSingleObject(mutex.Get(), 0); }).join();
    EXPECT_EQ(tried, WAIT_TIMEOUT) << "owned by another thread";

    EXPECT_NE(ReleaseMutex(mutex.Get()), FALSE);
    EXPECT_NE(ReleaseMutex(mutex.Get()), FALSE);
    EXPECT_EQ(ReleaseMutex(mutex.Get()), FALSE) << "taken twice, released twice";
    BOOL released = FALSE;
    std::thread([&] {
        tried = WaitForSingleObject(mutex.Get(), 0);
        released = ReleaseMutex(mutex.Get());
    }).join();
    EXPECT_EQ(tried, WAIT_OBJECT_0) << "free again";
    EXPECT_NE(released, FALSE);
}

TEST(KernelMutex, LeftByAThreadThatEndedIsGrantedToTheNextWaiter) {
    const Watchdog watchdog("waiting for a mutex whose owner ended");
    KernelMutex mutex;
    ASSERT_NE(mutex.Get(), nullptr);
    std::thread([&] { WaitForSingleObject(mutex.Get(), INFINITE); }).join();

    // Windows reports the grant as abandoned; either way the caller owns it.
    const DWORD result = WaitForSingleObject(mutex.Get(), INFINITE);
    EXPECT_TRUE(result == WAIT_OBJECT_0 || result == 0x80u) << "result " << result;
    EXPECT_NE(ReleaseMutex(mutex.Get()), FALSE);
}

}  // namespace

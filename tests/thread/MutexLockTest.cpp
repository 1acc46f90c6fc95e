// The scoped guard over a job's mutex, as the control calls and the frame
// pump use it, nested ones included (a callback that calls back in).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ThreadTestSupport.h"
#include "thread/MutexLock.h"

namespace {

using threadtest::Contender;
using threadtest::TestJob;
using threadtest::Watchdog;

struct InnerGuardCase {
    std::string name;
    bool innerOnNull;  // otherwise on the job's mutex again
};

TEST(MutexLockGuard, InnerGuardNeitherBlocksNorFreesTheOuterOne) {
    const std::vector<InnerGuardCase> cases = {
        {"inner guard on the same mutex", false},
        {"inner guard on a null handle", true},
    };
    for (const InnerGuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog(c.name);
        TestJob job(TestJob::Ending::OnItsOwn);
        ASSERT_NE(job.Mutex(), nullptr);
        std::atomic<int> outerEnding{0};
        std::optional<Contender> contender;
        {
            MutexLock outer(job.Mutex());
            { MutexLock inner(c.innerOnNull ? nullptr : job.Mutex()); }
            contender.emplace(job.Mutex(), outerEnding);
            // Time for the contender to get in, were the mutex free already.
            Sleep(50);
            outerEnding = 1;
        }
        contender->Join();
        EXPECT_EQ(contender->Seen(), 1)
            << "the contender got the mutex before the outer guard ended";
    }
}

// Holds the mutex in `depth` nested guards and runs `innermost` inside them.
void HoldNested(HANDLE mutex, int depth, const std::function<void()>& innermost) {
    MutexLock guard(mutex);
    if (depth > 1) {
        HoldNested(mutex, depth - 1, innermost);
    } else {
        innermost();
    }
}

struct BlockEndCase {
    int depth;
    bool throws;
};

TEST(MutexLockGuard, LeavingTheBlockReleasesTheMutexAlsoWhenAnExceptionUnwindsIt) {
    const std::vector<BlockEndCase> cases = {{1, false}, {2, false}, {1, true}, {2, true}};
    for (const BlockEndCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " guards, " +
                     (c.throws ? "exception" : "normal end"));
        const Watchdog watchdog("taking the mutex after its guards ended");
        TestJob job(TestJob::Ending::OnItsOwn);
        ASSERT_NE(job.Mutex(), nullptr);
        bool ran = false;
        try {
            HoldNested(job.Mutex(), c.depth, [&] {
                ran = true;
                if (c.throws) throw std::runtime_error("inside the guarded block");
            });
        } catch (const std::runtime_error&) {
        }
        ASSERT_TRUE(ran);
        EXPECT_EQ(ReleaseMutex(job.Mutex()), FALSE) << "this thread still held it";
        const std::atomic<int> unused{0};
        Contender contender(job.Mutex(), unused);
        contender.Join();
        EXPECT_EQ(contender.WaitResult(), WAIT_OBJECT_0);
    }
}

}  // namespace

// The worker thread object and its handle holder, the way the owner of a
// playback job creates and tears them down.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"
#include "thread/ThreadHandle.h"
#include "thread/_BaseThread.h"

namespace {

using threadtest::Flag;
using threadtest::TestJob;
using threadtest::Watchdog;

struct TeardownCase {
    std::string name;
    TestJob::Ending ending;
    bool ownerStopsFirst;
    int stops;  // by the owner and by the destructor together
};

// Each case brings the job to a known state, destroys the thread object, and then checks at once
// what the destructor left behind.
TEST(BaseThread, DestructionStopsTheJobAndReturnsOnlyOnceRunHasReturned) {
    const std::vector<TeardownCase> cases = {
        {"Run waits for Stop", TestJob::Ending::OnStop, false, 1},
        {"owner stops first, the destructor again", TestJob::Ending::OnStop, true, 2},
        {"Run has returned on its own", TestJob::Ending::OnItsOwn, false, 1},
    };
    for (const TeardownCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestJob job(c.ending);
        auto thread = std::make_unique<_BaseThread>(&job, 0);
        // Without this wait the destructor might run before Run has begun, and the case would test
        // something else.
        ASSERT_TRUE(job.entered.WaitFor()) << "Run did not start";
        if (c.ending == TestJob::Ending::OnItsOwn) {
            ASSERT_TRUE(job.ended.WaitFor());
        }
        if (c.ownerStopsFirst) job.Stop();
        {
            // The inner block limits the watchdog to the destruction itself.
            const Watchdog watchdog("destroying the thread object: " + c.name);
            thread.reset();
        }
        // The flag is read without waiting: it must already be set when reset returns.
        EXPECT_TRUE(job.ended.IsSet()) << "the destructor returned while Run was still running";
        // One Stop is expected from the destructor even if Run has already returned; the owner's
        // own call makes it two.
        EXPECT_EQ(job.Stops(), c.stops);
        EXPECT_EQ(job.Runs(), 1);
        EXPECT_NE(job.RunThread(), std::this_thread::get_id());
    }
}

// The delay keeps the flag unset for a while, so a holder that did not wait would be caught by the
// check after its destruction.
DWORD WINAPI Linger(LPVOID parameter) {
    Sleep(100);
    static_cast<Flag*>(parameter)->Set();
    return 0;
}

struct HolderCase {
    std::string name;
    bool attachThread;
    bool attachNullAfter;
};

TEST(ThreadHandleHolder, DestructionWaitsForTheAttachedThreadAndForNothingElse) {
    const std::vector<HolderCase> cases = {
        {"never attached", false, false},
        {"given null", false, true},
        {"given a thread", true, false},
        {"given a thread, then null", true, true},
    };
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the block because the thread writes to it and the holder's destruction
        // must come first.
        Flag threadEnded;
        {
            const Watchdog watchdog("destroying a holder " + c.name);
            ThreadHandle holder;
            if (c.attachThread) {
                DWORD id = 0;
                HANDLE thread = CreateThread(nullptr, 0, Linger, &threadEnded, 0, &id);
                ASSERT_NE(thread, nullptr);
                holder.Attach(thread);
            }
            // After a real thread, null must not lose the wait: the last case still expects the
            // flag to be set.
            if (c.attachNullAfter) holder.Attach(nullptr);
        }
        // With no thread attached nobody sets the flag, so the expected value is attachThread
        // itself.
        EXPECT_EQ(threadEnded.IsSet(), c.attachThread);
    }
}

}  // namespace

// Worker threads through the Windows names: on Windows the kernel's own,
// here our layer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"
#include "platform/Platform.h"

namespace {

using threadtest::Flag;
using threadtest::Watchdog;

// What a routine shares with the test that started it.
struct Routine {
    // This and the linger time are plain fields read by the new thread, so they must be set before
    // Start.
    bool waitsForGate = false;
    DWORD lingerMilliseconds = 0;  // before it returns

    Flag gate;
    Flag started;
    Flag finishing;
    // Written by the routine before it sets its flags and read by the test after waiting for the
    // thread, so they need no lock.
    void* argument = nullptr;
    std::thread::id thread;
};

DWORD WINAPI RunRoutine(LPVOID parameter) {
    auto* routine = static_cast<Routine*>(parameter);
    routine->argument = parameter;
    routine->thread = std::this_thread::get_id();
    routine->started.Set();
    if (routine->waitsForGate) routine->gate.Wait();
    if (routine->lingerMilliseconds > 0) Sleep(routine->lingerMilliseconds);
    // The last touch of the routine's state: the test may free it after this.
    routine->finishing.Set();
    return 0;
}

// Hands the routine's address to the new thread, so the object must outlive the thread's use of
// it. The caller checks the handle for null and closes it.
HANDLE Start(Routine& routine) {
    DWORD id = 0;
    return CreateThread(nullptr, 0, RunRoutine, &routine, 0, &id);
}

struct EndedCase {
    std::string name;
    DWORD lingerMilliseconds;
    bool waitAfterItEnded;
};

TEST(KernelThread, WaitReturnsOnceTheRoutineHasReturnedAndAtOnceAfterwards) {
    const std::vector<EndedCase> cases = {
        {"waited for while it runs", 100, false},
        {"waited for after it ended", 0, true},
    };
    for (const EndedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog("waiting for a thread " + c.name);
        Routine routine;
        routine.lingerMilliseconds = c.lingerMilliseconds;
        HANDLE thread = Start(routine);
        ASSERT_NE(thread, nullptr);
        if (c.waitAfterItEnded) {
            ASSERT_TRUE(routine.finishing.WaitFor());
            // The flag is set while the routine is still running, so this gives the thread time to
            // return and really be over before the wait.
            Sleep(20);
        }

        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        // In the lingering case the flag is set only after 100 ms, so a wait that came back early
        // would find it clear.
        EXPECT_TRUE(routine.finishing.IsSet());
        EXPECT_EQ(routine.argument, &routine);
        EXPECT_NE(routine.thread, std::this_thread::get_id());
        // An ended thread's handle stays signalled, so waiting does not use anything up.
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0) << "waited for again";
        EXPECT_NE(CloseHandle(thread), FALSE);
    }
}

TEST(KernelThread, ClosingTheHandleOfARunningThreadNeitherEndsNorBlocksIt) {
    Routine routine;
    // The closed gate keeps the thread running until its handle has been closed, however the two
    // are scheduled.
    routine.waitsForGate = true;
    HANDLE thread = Start(routine);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(routine.started.WaitFor());
    {
        // The inner scope limits the watchdog to the close call; the later wait has its own
        // time-out.
        const Watchdog watchdog("closing the handle of a running thread");
        EXPECT_NE(CloseHandle(thread), FALSE);
    }
    EXPECT_FALSE(routine.finishing.IsSet());
    routine.gate.Set();
    EXPECT_TRUE(routine.finishing.WaitFor()) << "the thread ran on after its handle was closed";
}

}  // namespace

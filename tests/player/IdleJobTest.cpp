// An idle job costs nothing and holds nothing: its worker thread sleeps until
// a control call changes the state, control calls on it go straight through,
// and Stop wakes it for the end report.
#include <fstream>
#include <set>
#include <thread>

#include "PlayerTestSupport.h"

#if defined(__linux__)
#include <filesystem>
#endif

namespace player_test {
namespace {

using IdleJobTest = PlayerTest;

#if defined(__linux__)
std::set<std::string> Threads() {
    std::set<std::string> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        threads.insert(entry.path().filename().string());
    }
    return threads;
}

// How often the thread has gone to sleep of its own accord; -1 when unknown.
long VoluntarySwitches(const std::string& thread) {
    std::ifstream status("/proc/self/task/" + thread + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}
#endif

TEST_F(IdleJobTest, TheWorkerSleepsThroughControlCallsUntilStopWakesIt) {
#if !defined(__linux__)
    GTEST_SKIP() << "counts the worker thread's wake-ups through /proc";
#else
    Recorder recorder;
    LocalPlayerInterface player;
    // A sanitizer starts a helper thread with the process's first thread.
    std::thread([] {}).join();
    const std::set<std::string> before = Threads();
    ASSERT_EQ(player.Open(WriteChunked(Chunked(Frames(3))).c_str()), PLAY_OK);
    std::vector<std::string> started;
    for (const std::string& thread : Threads()) {
        if (before.count(thread) == 0) started.push_back(thread);
    }
    ASSERT_EQ(started.size(), 1u) << "one worker thread per recording";
    player.SetProcessCallBack(&Recorder::OnProcess, &recorder);
    ASSERT_TRUE(player.InitModel(false, true));
    // Time to settle into its wait; a pump that polled every 10 ms would wake
    // dozens of times in each of these pauses.
    std::this_thread::sleep_for(100ms);
    const long asleep = VoluntarySwitches(started[0]);
    ASSERT_GE(asleep, 0);
    for (int i = 0; i < 200; ++i) {
        long long start = 0;
        long long end = 0;
        EXPECT_EQ(player.SetAudioVolume(i % 100), PLAY_OK);
        EXPECT_TRUE(player.GetSectionInfo(1, start, end));
        EXPECT_EQ(player.Pause(), PLAY_OK);
        EXPECT_TRUE(player.Seek(0));
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(VoluntarySwitches(started[0]) - asleep, 2) << "the idle worker woke up";
    EXPECT_TRUE(recorder.Reports().empty());

    EXPECT_EQ(player.Stop(), PLAY_OK);
    ASSERT_TRUE(recorder.WaitForEnd()) << "Stop wakes the idle worker for the end report";
    EXPECT_EQ(recorder.Reports().size(), 1u);
#endif
}

}  // namespace
}  // namespace player_test

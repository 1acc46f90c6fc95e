// Copies of one interface object used from different threads at once: every
// call lands on a live recording, and a callback that calls into a copy does
// not deadlock while another copy's Open closes its recording.
#include <atomic>
#include <future>

#include "PlayerTestSupport.h"

namespace player_test {
namespace {

using namespace std::chrono_literals;

using ConcurrentCopyTest = PlayerTest;

TEST_F(ConcurrentCopyTest, ACopyPlaysOnAnotherThreadWhileTheOriginalReopens) {
    const std::string path = WriteChunked(Chunked(Frames(50)));
    LocalPlayerInterface a;
    ASSERT_EQ(a.Open(path.c_str()), PLAY_OK);
    LocalPlayerInterface b;
    b = a;
    std::atomic<bool> done{false};
    auto calls = std::async(std::launch::async, [&b, &done] {
        long long start = 0;
        long long end = 0;
        int count = 0;
        long rounds = 0;
        while (!done.load()) {
            EXPECT_EQ(b.Play(), PLAY_OK);
            b.GetFileInfo(start, end, count);
            EXPECT_EQ(b.Pause(), PLAY_OK);
            b.Seek(3);
            ++rounds;
        }
        return rounds;
    });
    for (int i = 0; i < 200; ++i) ASSERT_EQ(a.Open(path.c_str()), PLAY_OK);
    done = true;
    ASSERT_EQ(calls.wait_for(60s), std::future_status::ready);
    EXPECT_GT(calls.get(), 0);
}

struct ReentryDuringOpen {
    LocalPlayerInterface* copy = nullptr;
    Flag firstFrame;
    Flag openStarted;
    std::atomic<int> ends{0};

    static void OnProcess(PlayState state, long long /*time*/, void* userData) {
        auto* self = static_cast<ReentryDuringOpen*>(userData);
        if (state == PLAYSTATE_END) {
            ++self->ends;
        } else if (self->ends == 0) {
            self->firstFrame.Set();
            // Give the other thread's Open time to reach the stop of this recording.
            self->openStarted.Wait();
            std::this_thread::sleep_for(50ms);
        }
        long long start = 0;
        long long end = 0;
        int count = 0;
        self->copy->GetFileInfo(start, end, count);
        self->copy->Pause();
        self->copy->Play();
    }
};

TEST_F(ConcurrentCopyTest, ACallbackCallsACopyWhileAnotherCopyOpensANewRecording) {
    const std::string path = WriteChunked(Chunked(Frames(50)));
    const std::string other = WriteChunked(Chunked(Frames(2)), "other.qrd");
    LocalPlayerInterface a;
    ASSERT_EQ(a.Open(path.c_str()), PLAY_OK);
    LocalPlayerInterface copy(a);
    ReentryDuringOpen reentry;
    reentry.copy = &copy;
    a.SetProcessCallBack(&ReentryDuringOpen::OnProcess, &reentry);
    ASSERT_EQ(a.Play(), PLAY_OK);
    ASSERT_TRUE(reentry.firstFrame.Wait());

    auto open = std::async(std::launch::async, [&] {
        reentry.openStarted.Set();
        return a.Open(other.c_str());
    });
    ASSERT_EQ(open.wait_for(60s), std::future_status::ready) << "deadlock";
    EXPECT_EQ(open.get(), PLAY_OK);
    EXPECT_EQ(reentry.ends.load(), 1);
    // The copy drives the new recording now.
    long long start = 0;
    long long end = 0;
    int count = 0;
    EXPECT_TRUE(copy.GetFileInfo(start, end, count));
}

}  // namespace
}  // namespace player_test

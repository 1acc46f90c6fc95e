// Callbacks run on the worker thread with the recording's lock held, and
// may still call the player's control operations.
#include "PlayerTestSupport.h"

namespace player_test {
namespace {

using std::vector;

enum class From { ProcessCallback, SendFrameCallback };

struct ReentryCase {
    const char* name;
    std::function<int(LocalPlayerInterface&)> action;
    int result;
    // Whether the test stops playback; otherwise it runs to its end.
    bool hostStops;
    // Progress reports when playback has ended.
    int progress;
};

vector<ReentryCase> ReentryCases() {
    return {
        // Takes effect after the frame that is being handed over.
        {"Pause", [](LocalPlayerInterface& p) { return p.Pause(); }, PLAY_OK, true, 1},
        // The instance goes at once, before the pump's last turn.
        {"Stop",
         [](LocalPlayerInterface& p) {
             const int stopped = p.Stop();
             return p.SetAudioVolume(50) == PLAY_ERR_NOT_READY ? stopped : PLAY_FAILED;
         },
         PLAY_OK, false, 1},
        // It would wait for the thread it runs on: refused, playback goes on.
        {"Open", [](LocalPlayerInterface& p) { return p.Open("another.qrd"); },
         PLAY_ERR_OPEN_FAILED, false, 5},
        {"SetAudioVolume", [](LocalPlayerInterface& p) { return p.SetAudioVolume(30); }, PLAY_OK,
         false, 5},
        {"GetFileInfo",
         [](LocalPlayerInterface& p) {
             long long start = 0;
             long long end = 0;
             int count = 0;
             return p.GetFileInfo(start, end, count) && count == 1 ? PLAY_OK : PLAY_FAILED;
         },
         PLAY_OK, false, 5},
    };
}

using CallbackReentryTest = PlayerTest;

TEST_F(CallbackReentryTest, ControlCallsFromInsideACallbackDoNotDeadlock) {
    for (From from : {From::ProcessCallback, From::SendFrameCallback}) {
        for (const ReentryCase& c : ReentryCases()) {
            SCOPED_TRACE(std::string(from == From::ProcessCallback ? "process" : "send-frame") +
                         " callback: " + c.name);
            decoder_double::Reset();
            Recorder recorder;
            Flag acted;
            int result = 0;
            LocalPlayerInterface player;
            auto actOnce = [&, done = false]() mutable {
                if (done) return;
                done = true;
                result = c.action(player);
                acted.Set();
            };
            if (from == From::ProcessCallback) {
                recorder.onReport = [actOnce](const Report&) mutable { actOnce(); };
            } else {
                recorder.onFrame = [actOnce](const SentFrame&) mutable { actOnce(); };
            }
            const std::string path = WriteChunked(Chunked(Frames(5)));
            ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
            player.SetProcessCallBack(&Recorder::OnProcess, &recorder);
            if (from == From::SendFrameCallback) {
                // Frames go to the host while an instance exists.
                ASSERT_TRUE(player.InitModel(false, false));
                ASSERT_EQ(player.SetSendFrameCallBack(&Recorder::OnSendFrame, &recorder), 0);
            }
            ASSERT_TRUE(player.InitModel(false, true));

            ASSERT_EQ(player.Play(), PLAY_OK);
            ASSERT_TRUE(acted.Wait());
            EXPECT_EQ(result, c.result);
            if (c.hostStops) {
                EXPECT_EQ(player.Stop(), PLAY_OK);
            }
            ASSERT_TRUE(recorder.WaitForEnd());

            EXPECT_EQ(recorder.Progress(), c.progress);
            EXPECT_EQ(recorder.Ends(), 1);
            if (std::string(c.name) == "SetAudioVolume") {
                const vector<Call> volume = decoder_double::CallsOf("ZELO_SetVolume");
                ASSERT_EQ(volume.size(), 1u);
                EXPECT_EQ(volume[0].args, (vector<long long>{kFirstHandle, 30}));
            }
        }
    }
}

// Deletes the player from its first progress report. The end report comes
// from the close that runs elsewhere; it is counted and signalled under the
// lock and nothing of this is touched after, so the test may end at once.
struct DeleteOnFirstReport {
    std::mutex mutex;
    std::condition_variable ended;
    LocalPlayerInterface* player = nullptr;
    int progress = 0;
    int ends = 0;

    static void OnProcess(PlayState state, long long, void* userData) {
        auto& self = *static_cast<DeleteOnFirstReport*>(userData);
        if (state == PLAYSTATE_END) {
            std::lock_guard<std::mutex> lock(self.mutex);
            ++self.ends;
            self.ended.notify_all();
            return;
        }
        LocalPlayerInterface* doomed = nullptr;
        {
            std::lock_guard<std::mutex> lock(self.mutex);
            ++self.progress;
            std::swap(doomed, self.player);
        }
        delete doomed;
    }
};

TEST_F(CallbackReentryTest, DestroyingTheLastCopyInsideACallbackClosesOnceTheCallbackReturns) {
    decoder_double::Reset();
    DeleteOnFirstReport watch;
    auto* player = new LocalPlayerInterface();
    const std::string path = WriteChunked(Chunked(Frames(5)));
    ASSERT_EQ(player->Open(path.c_str()), PLAY_OK);
    player->SetProcessCallBack(&DeleteOnFirstReport::OnProcess, &watch);
    ASSERT_TRUE(player->InitModel(false, true));
    watch.player = player;
    ASSERT_EQ(player->Play(), PLAY_OK);

    // The close runs elsewhere and makes the one end report.
    std::unique_lock<std::mutex> lock(watch.mutex);
    ASSERT_TRUE(
        watch.ended.wait_for(lock, std::chrono::seconds(30), [&] { return watch.ends > 0; }));
    EXPECT_EQ(watch.ends, 1);
    EXPECT_GE(watch.progress, 1);
    EXPECT_EQ(watch.player, nullptr);
}

}  // namespace
}  // namespace player_test

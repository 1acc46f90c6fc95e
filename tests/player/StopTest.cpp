// A stopped job stays stopped: whatever comes after Stop, from the host or
// from a callback, the end report follows while the player is still open,
// and no frame plays after Stop has returned.
#include "PlayerTestSupport.h"

namespace player_test {
namespace {

using std::vector;

constexpr int kFrames = 1500;

// The calls that may no longer start anything.
void TryToPlayOn(LocalPlayerInterface& player) {
    EXPECT_EQ(player.Play(), PLAY_OK);
    EXPECT_EQ(player.PlayOneFrame(), PLAY_OK);
    EXPECT_EQ(player.Pause(), PLAY_OK);
    EXPECT_EQ(player.Play(), PLAY_OK);
}

struct StopCase {
    const char* name;
    // Runs on the test's thread; returns the frames sent when Stop returned,
    // or -1 when a callback stopped.
    std::function<int(LocalPlayerInterface&, Recorder&)> run;
    // Frames sent in all, -1 where it depends on the moment of the stop.
    int frames;
};

vector<StopCase> StopCases() {
    auto stopNow = [](LocalPlayerInterface& p, Recorder& r) {
        EXPECT_EQ(p.Stop(), PLAY_OK);
        const int sent = static_cast<int>(r.Frames().size());
        TryToPlayOn(p);
        return sent;
    };
    auto stopFromFirstFrame = [](LocalPlayerInterface& p, Recorder& r) {
        r.onFrame = [&p, done = false](const SentFrame&) mutable {
            if (done) return;
            done = true;
            EXPECT_EQ(p.Stop(), PLAY_OK);
            TryToPlayOn(p);
        };
        return -1;
    };
    return {
        {"stop while idle",
         [stopNow](LocalPlayerInterface& p, Recorder& r) { return stopNow(p, r); }, 0},
        {"play, stop, play",
         [stopNow](LocalPlayerInterface& p, Recorder& r) {
             EXPECT_EQ(p.Play(), PLAY_OK);
             return stopNow(p, r);
         },
         -1},
        {"paused in the middle, stop, play",
         [stopNow](LocalPlayerInterface& p, Recorder& r) {
             r.onFrame = [&p](const SentFrame& frame) {
                 if (frame.info.timeSec == 1002) p.Pause();
             };
             EXPECT_EQ(p.Play(), PLAY_OK);
             EXPECT_TRUE(r.WaitForFrames(3));
             return stopNow(p, r);
         },
         3},
        {"single frame whose callback stops",
         [stopFromFirstFrame](LocalPlayerInterface& p, Recorder& r) {
             const int sent = stopFromFirstFrame(p, r);
             EXPECT_EQ(p.PlayOneFrame(), PLAY_OK);
             return sent;
         },
         1},
        {"playing, a callback stops",
         [stopFromFirstFrame](LocalPlayerInterface& p, Recorder& r) {
             const int sent = stopFromFirstFrame(p, r);
             EXPECT_EQ(p.Play(), PLAY_OK);
             return sent;
         },
         1},
    };
}

using StopTest = PlayerTest;

TEST_F(StopTest, AStoppedJobStaysStoppedAndReportsItsEndAtOnce) {
    const std::string path = WriteChunked(Chunked(Frames(kFrames)));
    for (const StopCase& c : StopCases()) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        LocalPlayerInterface player;
        ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
        player.SetProcessCallBack(&Recorder::OnProcess, &recorder);
        ASSERT_TRUE(player.InitModel(false, false));
        ASSERT_EQ(player.SetSendFrameCallBack(&Recorder::OnSendFrame, &recorder), PLAY_OK);

        const int sentAtStop = c.run(player, recorder);
        ASSERT_TRUE(recorder.WaitForEnd()) << "the end report comes while the player is open";
        TryToPlayOn(player);
        const vector<Report> reports = recorder.Reports();
        const int sent = static_cast<int>(recorder.Frames().size());
        if (sentAtStop >= 0) {
            EXPECT_EQ(sent, sentAtStop) << "nothing after Stop returned";
        }
        if (c.frames >= 0) {
            EXPECT_EQ(sent, c.frames);
        }
        EXPECT_LT(sent, kFrames);
        EXPECT_EQ(recorder.Ends(), 1);
        EXPECT_EQ(reports.back().state, PLAYSTATE_END);
    }
}

}  // namespace
}  // namespace player_test

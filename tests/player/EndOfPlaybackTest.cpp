// However playback ends, the host gets exactly one end report, on the worker
// thread, and the decoder instance is released once; afterwards nothing plays.
#include <memory>

#include "PlayerTestSupport.h"

namespace player_test {
namespace {

using std::vector;
using Player = std::unique_ptr<LocalPlayerInterface>;

// Holds the pump inside the first progress report until the test lets go,
// so that the test acts while playback is surely under way.
struct FirstFrameGate {
    // Set by the worker thread and awaited by the test; release goes the other way.
    Flag entered;
    Flag release;

    // Must be called before Play, or the first progress report could pass before the hook is in
    // place. The hook keeps a pointer to this gate, so the gate has to outlive the playback.
    void Arm(Recorder& recorder) {
        recorder.onReport = [this, done = false](const Report& report) mutable {
            // After the first progress report done stays true, so later frames run through
            // unhindered. An end report is never held, which lets playback finish even if no frame
            // was reported.
            if (done || report.state != PLAYSTATE_PROGRESS) return;
            done = true;
            entered.Set();
            release.Wait();
        };
    }
    // Lets the pump go on; the caller then acts while it plays.
    bool Pass() {
        if (!entered.Wait()) return false;
        release.Set();
        return true;
    }
};

struct EndCase {
    const char* name;
    // Bytes cut off the end of the recording.
    std::size_t cut;
    // Takes the Player by reference because some cases destroy the object themselves.
    std::function<void(Player&, Recorder&, FirstFrameGate&)> run;
    // Progress reports before the end; -1 where it depends on the moment.
    int progress;
};

vector<EndCase> EndCases(const std::string& otherPath) {
    // A failed ASSERT leaves only this lambda; the caller goes on to its own checks.
    auto play = [](Player& p, Recorder& r) {
        ASSERT_EQ(p->Play(), PLAY_OK);
        ASSERT_TRUE(r.WaitForEnd());
    };
    return {
        {"stop while idle", 0,
         [](Player& p, Recorder& r, FirstFrameGate&) {
             EXPECT_EQ(p->Stop(), PLAY_OK);
             ASSERT_TRUE(r.WaitForEnd());
         },
         0},
        {"stop twice, then close", 0,
         [](Player& p, Recorder&, FirstFrameGate&) {
             EXPECT_EQ(p->Stop(), PLAY_OK);
             EXPECT_EQ(p->Stop(), PLAY_OK);
             // No wait for the end here: closing alone has to deliver it, and the second Stop must
             // not add another.
             p.reset();
         },
         0},
        {"stop while playing", 0,
         [](Player& p, Recorder& r, FirstFrameGate& gate) {
             gate.Arm(r);
             ASSERT_EQ(p->Play(), PLAY_OK);
             ASSERT_TRUE(gate.Pass());
             // The pump has been let go, so any number of frames may pass before Stop takes
             // effect. That is why this case expects -1 for progress.
             EXPECT_EQ(p->Stop(), PLAY_OK);
             ASSERT_TRUE(r.WaitForEnd());
         },
         -1},
        {"destruction while playing", 0,
         [](Player& p, Recorder& r, FirstFrameGate& gate) {
             gate.Arm(r);
             ASSERT_EQ(p->Play(), PLAY_OK);
             ASSERT_TRUE(gate.Pass());
             p.reset();
             EXPECT_EQ(r.Ends(), 1) << "the destructor returns after the end report";
         },
         -1},
        {"a second Open while playing", 0,
         [otherPath](Player& p, Recorder& r, FirstFrameGate& gate) {
             gate.Arm(r);
             ASSERT_EQ(p->Play(), PLAY_OK);
             ASSERT_TRUE(gate.Pass());
             // Neither the callback nor InitModel is repeated after this Open, yet the shared
             // checks still expect one end report and one released instance in total.
             ASSERT_EQ(p->Open(otherPath.c_str()), PLAY_OK);
             EXPECT_EQ(r.Ends(), 1) << "Open returns after the end report";
             // Counted after Open has returned, when the first recording has ended, so the further
             // three calls can only come from the three frames of the second one.
             const std::size_t played = decoder_double::CallsOf("ZELO_SendVideoFrame").size();
             ASSERT_EQ(p->Play(), PLAY_OK);
             ASSERT_TRUE(decoder_double::WaitForCalls("ZELO_SendVideoFrame", played + 3, kWait));
         },
         -1},
        {"end of file", 0, [play](Player& p, Recorder& r, FirstFrameGate&) { play(p, r); }, 5},
        {"last record cut short", 3,
         [play](Player& p, Recorder& r, FirstFrameGate&) { play(p, r); }, 4},
        {"video rejected", 0,
         [play](Player& p, Recorder& r, FirstFrameGate&) {
             // A result of 0 counts as rejection. It hits the first frame, so no audio is sent and
             // no progress is reported.
             decoder_double::SetResult("ZELO_SendVideoFrame", 0);
             play(p, r);
             EXPECT_TRUE(decoder_double::CallsOf("ZELO_SendAudioFrame").empty());
         },
         0},
        {"audio rejected", 0,
         [play](Player& p, Recorder& r, FirstFrameGate&) {
             decoder_double::SetResult("ZELO_SendAudioFrame", 0);
             play(p, r);
             // The first frame's video went out before its audio was rejected; a second video call
             // would mean that the pump carried on.
             EXPECT_EQ(decoder_double::CallsOf("ZELO_SendVideoFrame").size(), 1u);
         },
         0},
    };
}

using EndOfPlaybackTest = PlayerTest;

TEST_F(EndOfPlaybackTest, ReportsTheEndExactlyOnceOnTheWorkerThread) {
    const std::string otherPath = WriteChunked(Chunked(Frames(3, 2000)), "other.qrd");
    const fixtures::Bytes full = fixtures::BuildChunked(Chunked(Frames(5)));
    for (const EndCase& c : EndCases(otherPath)) {
        SCOPED_TRACE(c.name);
        // Clears the logged calls and the results set by the rejecting cases, which would
        // otherwise carry over into the next case.
        decoder_double::Reset();
        // A cut of 3 leaves the fifth record incomplete, so 4 frames are reported instead of 5; a
        // cut of 0 writes the whole recording.
        const std::string path =
            m_dir.Write("rec.qrd", fixtures::Truncated(full, full.size() - c.cut));
        // Recorder and gate come before the player, so they are still alive while its worker
        // thread finishes.
        Recorder recorder;
        FirstFrameGate gate;
        Player player = std::make_unique<LocalPlayerInterface>();
        ASSERT_EQ(player->Open(path.c_str()), PLAY_OK);
        player->SetProcessCallBack(&Recorder::OnProcess, &recorder);
        ASSERT_TRUE(player->InitModel(false, true));

        c.run(player, recorder, gate);
        // The instance is released after the end report, so the call log is complete only once the
        // player is closed. Where the case already destroyed it, this does nothing.
        player.reset();

        const vector<Report> reports = recorder.Reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(recorder.Ends(), 1);
        EXPECT_EQ(reports.back().state, PLAYSTATE_END) << "nothing after the end";
        EXPECT_EQ(reports.back().time, 0);
        EXPECT_NE(reports.back().thread, std::this_thread::get_id());
        if (c.progress >= 0) {
            EXPECT_EQ(recorder.Progress(), c.progress);
        }

        // Released once, after a last NotifySeek.
        const vector<Call> calls = decoder_double::Calls();
        // Keeps positions rather than a count, so that the call just before the release can be
        // examined.
        vector<std::size_t> releases;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].function == "ZELO_ReleaseInstance") releases.push_back(i);
        }
        ASSERT_EQ(releases.size(), 1u);
        // Guards the index below: with an unsigned 0, subtracting 1 would wrap around to a huge
        // value.
        ASSERT_GT(releases[0], 0u);
        EXPECT_EQ(calls[releases[0]].args, vector<long long>{kFirstHandle});
        EXPECT_EQ(calls[releases[0] - 1].function, "ZELO_NotifySeek");
        EXPECT_EQ(calls[releases[0] - 1].args, (vector<long long>{kFirstHandle, 0, 0}));
    }
}

TEST_F(EndOfPlaybackTest, ARejectedFrameGetsNoReportAndARejectedVideoNoAudio) {
    struct Case {
        const char* name;
        const char* rejecting;
        std::size_t videoCalls;
        std::size_t audioCalls;
    };
    // The first frame always passes in full. Rejecting the second video gives 2 video calls and 1
    // audio call; rejecting the second audio gives 2 of each.
    const vector<Case> cases = {
        {"video of the second frame", "ZELO_SendVideoFrame", 2, 1},
        {"audio of the second frame", "ZELO_SendAudioFrame", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder_double::Reset();
        int seen = 0;
        // Runs on the worker thread only.
        decoder_double::SetHook(c.rejecting, [&seen, function = c.rejecting] {
            // Rejects the very call that triggered the hook, the second one. The expected counts
            // rely on the hook running before that call's result is read; otherwise the third call
            // would be the first rejected.
            if (++seen == 2) decoder_double::SetResult(function, 0);
        });
        Recorder recorder;
        {
            LocalPlayerInterface player;
            const std::string path = WriteChunked(Chunked(Frames(4)));
            ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
            player.SetProcessCallBack(&Recorder::OnProcess, &recorder);
            ASSERT_TRUE(player.InitModel(false, true));
            ASSERT_EQ(player.Play(), PLAY_OK);
            ASSERT_TRUE(recorder.WaitForEnd());
        }
        // Only the first frame, at 1000, was accepted in full; the rejected second one leaves no
        // report of its time.
        EXPECT_EQ(recorder.ProgressTimes(), vector<long long>{1000});
        EXPECT_EQ(recorder.Ends(), 1);
        EXPECT_EQ(decoder_double::CallsOf("ZELO_SendVideoFrame").size(), c.videoCalls);
        EXPECT_EQ(decoder_double::CallsOf("ZELO_SendAudioFrame").size(), c.audioCalls);
    }
}

TEST_F(EndOfPlaybackTest, PlayOneFrameEndsWhenTheVideoIsRejected) {
    decoder_double::SetResult("ZELO_SendVideoFrame", 0);
    Recorder recorder;
    {
        LocalPlayerInterface player;
        // The first record has no video, so a single PlayOneFrame sends its audio, reports time 1
        // and goes on to the second record. There the video is rejected, and the third record is
        // never sent.
        const std::string path =
            WriteChunked(Chunked({Frame(1, 0, 8), Frame(2, 20, 8), Frame(3, 20, 8)}));
        ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
        player.SetProcessCallBack(&Recorder::OnProcess, &recorder);
        ASSERT_TRUE(player.InitModel(false, true));
        ASSERT_EQ(player.PlayOneFrame(), PLAY_OK);
        ASSERT_TRUE(recorder.WaitForEnd());
    }
    EXPECT_EQ(recorder.ProgressTimes(), vector<long long>{1});
    EXPECT_EQ(recorder.Ends(), 1);
    EXPECT_EQ(decoder_double::CallsOf("ZELO_SendVideoFrame").size(), 1u);
    EXPECT_EQ(decoder_double::CallsOf("ZELO_SendAudioFrame").size(), 1u);
}

TEST_F(EndOfPlaybackTest, AfterTheEndTheInstanceIsGoneAndPlayPlaysNothing) {
    Recorder recorder;
    // Lives outside the block because it is compared after the player has been destroyed.
    std::size_t callsAtEnd = 0;
    {
        LocalPlayerInterface player;
        const std::string path = WriteChunked(Chunked(Frames(3)));
        ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
        player.SetProcessCallBack(&Recorder::OnProcess, &recorder);
        ASSERT_TRUE(player.InitModel(false, true));
        ASSERT_EQ(player.Play(), PLAY_OK);
        ASSERT_TRUE(recorder.WaitForEnd());
        // The pump releases the instance after the end report.
        ASSERT_TRUE(decoder_double::WaitForCalls("ZELO_ReleaseInstance", 1, kWait));
        // Taken only once the release is logged; an earlier count would make the release itself
        // look like a late call.
        callsAtEnd = decoder_double::Calls().size();

        long volume = 0;
        // The audio calls need a decoder instance and report its absence, whereas Play and
        // PlayOneFrame below return PLAY_OK although nothing will play.
        EXPECT_EQ(player.SetAudioVolume(50), PLAY_ERR_NOT_READY);
        EXPECT_EQ(player.GetAudioVolume(volume), PLAY_ERR_NOT_READY);
        EXPECT_EQ(player.SetAudio(1), PLAY_ERR_NOT_READY);
        EXPECT_EQ(player.Play(), PLAY_OK);
        EXPECT_EQ(player.PlayOneFrame(), PLAY_OK);
    }
    // Checked after the destructor, so closing an ended recording must not notify or release a
    // second time either.
    EXPECT_TRUE(CallsSince(callsAtEnd).empty());
    EXPECT_EQ(recorder.Progress(), 3);
    EXPECT_EQ(recorder.Ends(), 1);
}

}  // namespace
}  // namespace player_test

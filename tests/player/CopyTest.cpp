// Copies of an interface object drive one shared owner: destroying a copy
// leaves the others working, and the last one closes the recording.
#include <memory>

#include "PlayerTestSupport.h"

namespace player_test {
namespace {

using Player = std::unique_ptr<LocalPlayerInterface>;

// The objects are held by unique_ptr so that a test can destroy each one at a chosen moment and
// check the recorder right after.
class CopyTest : public PlayerTest {
protected:
    Player Opened(const char* name, Recorder& recorder) {
        Player player = std::make_unique<LocalPlayerInterface>();
        const std::string path = WriteChunked(Chunked(Frames(5)), name);
        // EXPECT, not ASSERT, because gtest's fatal assertions work only in functions that return
        // void.
        EXPECT_EQ(player->Open(path.c_str()), PLAY_OK);
        player->SetProcessCallBack(&Recorder::OnProcess, &recorder);
        return player;
    }
};

TEST_F(CopyTest, ACopyPlaysOnAfterTheOriginalIsDestroyed) {
    Recorder recorder;
    Player original = Opened("rec.qrd", recorder);
    ASSERT_TRUE(original->InitModel(false, true));
    {
        // The inner scope destroys the copy before the last two checks, so the end and release
        // counts include its destructor.
        LocalPlayerInterface copy(*original);
        original.reset();
        EXPECT_EQ(recorder.Ends(), 0);
        ASSERT_EQ(copy.Play(), PLAY_OK);
        ASSERT_TRUE(recorder.WaitForEnd());
        EXPECT_EQ(recorder.Progress(), 5);
    }
    EXPECT_EQ(recorder.Ends(), 1);
    EXPECT_EQ(decoder_double::CallsOf("ZELO_ReleaseInstance").size(), 1u);
}

TEST_F(CopyTest, TheLastOfSeveralCopiesClosesTheRecording) {
    Recorder recorder;
    // Replaced as callback target before anything plays, so it must stay empty; a report here
    // would mean that a kept its own callback.
    Recorder unused;
    Player a = Opened("rec.qrd", unused);
    Player b = std::make_unique<LocalPlayerInterface>(*a);
    Player c = std::make_unique<LocalPlayerInterface>();
    *c = *b;
    // Set through one copy, effective for all.
    b->SetProcessCallBack(&Recorder::OnProcess, &recorder);

    a.reset();
    b.reset();
    EXPECT_EQ(recorder.Ends(), 0);
    ASSERT_EQ(c->PlayOneFrame(), PLAY_OK);
    // Playback runs on the worker thread. Without this wait, c could close before the frame is
    // reported and the count of 1 below would be a race.
    ASSERT_TRUE(recorder.WaitForProgress(1));
    c.reset();
    EXPECT_EQ(recorder.Ends(), 1);
    EXPECT_EQ(recorder.Progress(), 1);
    EXPECT_TRUE(unused.Reports().empty());
}

TEST_F(CopyTest, AssignmentClosesTheReplacedRecordingWhenNothingElseHoldsIt) {
    // Recorders are declared before the players: locals are destroyed in reverse order, so a
    // recorder outlives every object that may still report to it.
    Recorder replaced;
    Recorder assigned;
    Player target = Opened("replaced.qrd", replaced);
    Player source = Opened("assigned.qrd", assigned);

    *target = *source;
    EXPECT_EQ(replaced.Ends(), 1) << "closed before the assignment returns";
    EXPECT_EQ(assigned.Ends(), 0);
    ASSERT_EQ(target->PlayOneFrame(), PLAY_OK);
    ASSERT_TRUE(assigned.WaitForProgress(1));
    source.reset();
    EXPECT_EQ(assigned.Ends(), 0);
    target.reset();
    EXPECT_EQ(assigned.Ends(), 1);
    // Counts reports of every kind: the replaced recording was never played, so its end is its
    // single report.
    EXPECT_EQ(replaced.Reports().size(), 1u);
}

TEST_F(CopyTest, AssignmentKeepsAReplacedRecordingThatACopyStillHolds) {
    Recorder replaced;
    Recorder assigned;
    Player target = Opened("replaced.qrd", replaced);
    Player keeper = std::make_unique<LocalPlayerInterface>(*target);
    Player source = Opened("assigned.qrd", assigned);

    *target = *source;
    // The assignment took away one of two holders, target, and keeper still has the recording
    // open.
    EXPECT_EQ(replaced.Ends(), 0);
    ASSERT_EQ(keeper->PlayOneFrame(), PLAY_OK);
    ASSERT_TRUE(replaced.WaitForProgress(1));
    keeper.reset();
    EXPECT_EQ(replaced.Ends(), 1);
    // Both target and source hold the assigned recording by now, so its end is due only after the
    // second reset.
    target.reset();
    source.reset();
    EXPECT_EQ(assigned.Ends(), 1);
    EXPECT_EQ(assigned.Progress(), 0);
}

TEST_F(CopyTest, AssigningAnUnopenedObjectClosesAndLeavesNothingOpen) {
    Recorder replaced;
    Player target = Opened("replaced.qrd", replaced);
    const LocalPlayerInterface unopened;
    *target = unopened;
    EXPECT_EQ(replaced.Ends(), 1);
    EXPECT_EQ(target->Play(), PLAY_ERR_NOT_READY);

    // A copy of an unopened object opens on its own.
    LocalPlayerInterface copy(unopened);
    const std::string path = WriteChunked(Chunked(Frames(1)), "own.qrd");
    EXPECT_EQ(copy.Open(path.c_str()), PLAY_OK);
    // Opening the copy must not reach target, although both were made from the same unopened
    // object: without a recording there is nothing to share.
    EXPECT_EQ(target->Play(), PLAY_ERR_NOT_READY);
}

TEST_F(CopyTest, SelfAssignmentAndAssignmentBetweenCopiesCloseNothing) {
    Recorder recorder;
    Player a = Opened("rec.qrd", recorder);
    // A second name for the same object makes the next statement a self-assignment. At that point
    // a is the sole holder, so letting go of the recording before taking it again would close it.
    LocalPlayerInterface& alias = *a;
    *a = alias;
    Player b = std::make_unique<LocalPlayerInterface>(*a);
    *b = *a;
    *a = *b;
    EXPECT_EQ(recorder.Ends(), 0);

    a.reset();
    EXPECT_EQ(recorder.Ends(), 0);
    ASSERT_EQ(b->PlayOneFrame(), PLAY_OK);
    ASSERT_TRUE(recorder.WaitForProgress(1));
    b.reset();
    EXPECT_EQ(recorder.Ends(), 1);
}

}  // namespace
}  // namespace player_test

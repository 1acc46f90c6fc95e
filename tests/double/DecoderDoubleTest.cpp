// The double answers as told, and the shared LocalPlayer of a test executable
// binds its decoder calls to it rather than to our replacement.
#include "DecoderDouble.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "LocalPlayerInterface.h"
#include "RecordingWriter.h"
#include "ZeloDecoder.h"

namespace {

using namespace std::chrono_literals;

// The double's state is shared by the whole process, so it is cleared on both sides of a test: a
// leftover result or hook would otherwise reach the next test's calls.
class DecoderDoubleTest : public ::testing::Test {
protected:
    void SetUp() override { decoder_double::Reset(); }
    void TearDown() override { decoder_double::Reset(); }
};

TEST_F(DecoderDoubleTest, RecordsArgumentsAndReturnsWhatItIsTold) {
    EXPECT_EQ(ZELO_CreateInstance(3, 4), 1);
    EXPECT_EQ(ZELO_CreateInstance(3, 4), 2);
    decoder_double::SetResult("ZELO_SetSpeed", 0);
    EXPECT_EQ(ZELO_SetSpeed(2, -3), 0);
    decoder_double::SetVolume(42);
    long volume = 0;
    // The result and the volume are separate: the call returns the default 1 while 42 goes through
    // the pointer.
    EXPECT_EQ(ZELO_GetVolume(2, &volume), 1);
    EXPECT_EQ(volume, 42);

    const unsigned char payload[] = {0x10, 0x20, 0x30};
    EXPECT_EQ(ZELO_SendVideoFrame(2, payload, 3, 5, 6, 7, 1000, 250, -1), 1);
    const std::vector<decoder_double::Call> video = decoder_double::CallsOf("ZELO_SendVideoFrame");
    ASSERT_EQ(video.size(), 1u);
    const long long address = static_cast<long long>(reinterpret_cast<std::uintptr_t>(payload));
    EXPECT_EQ(video[0].args, (std::vector<long long>{2, address, 3, 5, 6, 7, 1000, 250, -1}));
    EXPECT_EQ(video[0].data, (std::vector<unsigned char>{0x10, 0x20, 0x30}));

    const std::vector<decoder_double::Call> calls = decoder_double::Calls();
    // Two creations, SetSpeed, GetVolume and SendVideoFrame make five; SetResult and SetVolume are
    // not recorded. That puts SetSpeed at index 2.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2].function, "ZELO_SetSpeed");
    EXPECT_EQ(calls[2].args, (std::vector<long long>{2, -3}));
}

TEST_F(DecoderDoubleTest, HookRunsOutsideTheLockAndMayChangeTheResult) {
    decoder_double::SetHook("ZELO_CaptureBitmap", [] {
        // CallsOf takes the double's lock, so this would hang if the hook ran while Record held
        // it. The size of 1 shows that the call is recorded before its hook.
        EXPECT_EQ(decoder_double::CallsOf("ZELO_CaptureBitmap").size(), 1u);
        decoder_double::SetResult("ZELO_CaptureBitmap", 7);
    });
    EXPECT_EQ(ZELO_CaptureBitmap(1, "snap.bmp"), 7);
    EXPECT_EQ(decoder_double::CallsOf("ZELO_CaptureBitmap").at(0).text, "snap.bmp");
}

TEST_F(DecoderDoubleTest, WaitForCallsSeesCallsFromAnotherThread) {
    std::thread worker([] {
        std::this_thread::sleep_for(50ms);
        for (int i = 0; i < 3; ++i) ZELO_NotifySeek(1, 0, i);
    });
    EXPECT_TRUE(decoder_double::WaitForCalls("ZELO_NotifySeek", 3, 10s));
    // Once joined, the worker can add no fourth call, so the second wait has to run into its 10 ms
    // time-out.
    worker.join();
    EXPECT_FALSE(decoder_double::WaitForCalls("ZELO_NotifySeek", 4, 10ms));
}

// The player's own calls land here: it loaded the double, not the replacement.
TEST_F(DecoderDoubleTest, LocalPlayerCallsTheDouble) {
    fixtures::TempDir dir;
    fixtures::IndexedRecording recording;
    recording.encoderType = 9;
    recording.sections = {{.startTime = 100, .endTime = 200, .fileOffset = 0}};
    const std::string path = dir.Write("one.kt7", fixtures::BuildIndexed(recording));
    decoder_double::SetVolume(37);
    {
        // The inner scope destroys the player before the calls are counted, so calls made during
        // its destruction count too.
        LocalPlayerInterface player;
        ASSERT_EQ(player.Open(path.c_str()), 0);
        ASSERT_TRUE(player.InitModel(false, true));
        long volume = 0;
        EXPECT_EQ(player.GetAudioVolume(volume), 0);
        EXPECT_EQ(volume, 37);
    }
    const std::vector<decoder_double::Call> created =
        decoder_double::CallsOf("ZELO_CreateInstance");
    ASSERT_EQ(created.size(), 1u);
    // The 9 is the encoderType written into the recording.
    EXPECT_EQ(created[0].args, (std::vector<long long>{9, 0}));
    EXPECT_EQ(decoder_double::CallsOf("ZELO_GetVolume").size(), 1u);
}

}  // namespace

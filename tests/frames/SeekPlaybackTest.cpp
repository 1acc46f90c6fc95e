/*
 * Drives the player through recordings written for each test and checks where a seek lands by what
 * reaches the decoder double. Each test opens a recording, attaches a decoder, seeks, then plays
 * on: the arguments of ZELO_NotifySeek show the second reached, and the next ZELO_SendVideoFrame
 * shows which frame follows. The double's call log is shared by all steps of a test, so checks
 * either reset it or count from its earlier size. The last test takes its expected landings from a
 * separately opened ZEB_FileStream instead of fixed numbers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DecoderDouble.h"
#include "FrameTestSupport.h"
#include "PlaybackSupport.h"
#include "RecordingWriter.h"
#include "reader/ZEB_FileStream.h"

namespace {

using decoder_double::Call;
using fixtures::FrameRecord;
using frametests::Frame;
using frametests::kHandle;
using frametests::kWait;

constexpr int32_t kT0 = 1'000'000'000;

// Requests count in seconds after kT0, so sec is also the request that would name this frame's
// time.
FrameRecord At(int32_t sec, uint8_t keyFrame) { return Frame(kT0 + sec, 60, 8, keyFrame); }

// Key frames at 0, 9, 11 and 13 s.
const std::vector<FrameRecord>& Frames() {
    // The gaps and the plain frames at 3, 10 and 12 s tell landing rules apart: request 10 has a
    // frame of its own time, yet must go on to the key frame at 11.
    static const std::vector<FrameRecord> frames = {At(0, 1),  At(3, 0),  At(9, 1), At(10, 0),
                                                    At(11, 1), At(12, 0), At(13, 1)};
    return frames;
}

class SeekPlaybackTest : public frametests::PlaybackTest {
protected:
    // A recording that starts in 2200, beyond what 32 bits hold.
    void OpenWithDecoder() {
        // Only the section's start moves to 2200; the frames stay stamped from kT0, and the tests
        // expect landings in those frame times.
        fixtures::IndexedRecording recording = frametests::OneSection(Frames());
        recording.startTime = fixtures::TimeText(2200, 1, 1, 0, 0, 0);
        ASSERT_NO_FATAL_FAILURE(Open("seek.kt7", fixtures::BuildIndexed(recording)));
        ASSERT_NO_FATAL_FAILURE(Decode());
        long long start = 0;
        long long end = 0;
        int count = 0;
        ASSERT_TRUE(m_player->GetFileInfo(start, end, count));
        // Guards the premise: with a start that fits 32 bits, the truncation below would go
        // untested.
        ASSERT_GT(start, 0xFFFFFFFFLL);
        // The decoder is told only the low 32 bits of the start; a start of 0x100000005 would
        // arrive as 5.
        m_startLow = static_cast<int32_t>(static_cast<uint32_t>(start));
    }

    // Plays one frame with video and returns its time.
    long long PlayOne() {
        // The log may already hold calls, so the new frame is the one at index before. Non-fatal
        // checks are used because ASSERT macros need a void function; -1 is returned if no call
        // arrives in time.
        const size_t before = frametests::VideoCalls().size();
        EXPECT_EQ(m_player->PlayOneFrame(), PLAY_OK);
        EXPECT_TRUE(decoder_double::WaitForCalls("ZELO_SendVideoFrame", before + 1, kWait));
        const auto video = frametests::VideoCalls();
        return video.size() > before ? video[before].args[6] : -1;
    }

    // Arguments of every notification logged since the last reset: handle, low half of the start,
    // second reached.
    static std::vector<std::vector<long long>> NotifySeeks() {
        std::vector<std::vector<long long>> args;
        for (const Call& call : decoder_double::CallsOf("ZELO_NotifySeek")) {
            args.push_back(call.args);
        }
        return args;
    }

    int32_t m_startLow = 0;
};

TEST_F(SeekPlaybackTest, LandsOnTheKeyFrameAndTellsTheDecoder) {
    ASSERT_NO_FATAL_FAILURE(OpenWithDecoder());
    ASSERT_TRUE(m_player->Seek(10));
    EXPECT_EQ(NotifySeeks(), (std::vector<std::vector<long long>>{{kHandle, m_startLow, 11}}));
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd());

    const auto video = frametests::VideoCalls();
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[0].data, Frames()[4].video);
    const auto audio = frametests::AudioCalls();
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(audio[0].data, Frames()[4].audio);
    // Nothing was played before the seek, so any report from before 11 s would mean playback had
    // begun at the wrong place.
    EXPECT_EQ(m_host.Progress(), (std::vector<long long>{kT0 + 11, kT0 + 12, kT0 + 13}));
    EXPECT_EQ(m_host.Ends(), 1u);
}

TEST_F(SeekPlaybackTest, RequestsOfZeroOrLessReturnToTheFirstSection) {
    ASSERT_NO_FATAL_FAILURE(OpenWithDecoder());
    EXPECT_EQ(PlayOne(), kT0);
    EXPECT_EQ(PlayOne(), kT0 + 3);
    for (long request : {0L, -5L}) {
        SCOPED_TRACE(request);
        // Clears the notifications of earlier playing and of the previous request, so exactly one
        // is expected below. Both requests report second 0, the negative one included.
        decoder_double::Reset();
        ASSERT_TRUE(m_player->Seek(request));
        EXPECT_EQ(NotifySeeks(), (std::vector<std::vector<long long>>{{kHandle, m_startLow, 0}}));
        EXPECT_EQ(PlayOne(), kT0);
        EXPECT_EQ(PlayOne(), kT0 + 3);
    }
}

TEST_F(SeekPlaybackTest, AFailedSeekLeavesPlaybackWhereItWas) {
    ASSERT_NO_FATAL_FAILURE(OpenWithDecoder());
    EXPECT_EQ(PlayOne(), kT0);
    EXPECT_EQ(PlayOne(), kT0 + 3);
    // Playing single frames notifies as well, so the count is taken after them and only the failed
    // seeks could raise it.
    const size_t notified = NotifySeeks().size();
    // 14 lies just past the last key frame at 13 s, 3,000,000 far beyond the recording.
    for (long request : {14L, 3'000'000L}) {
        SCOPED_TRACE(request);
        EXPECT_FALSE(m_player->Seek(request));
    }
    EXPECT_EQ(NotifySeeks().size(), notified);
    EXPECT_EQ(PlayOne(), kT0 + 9);
}

TEST_F(SeekPlaybackTest, APausedJobStaysPaused) {
    ASSERT_NO_FATAL_FAILURE(OpenWithDecoder());
    EXPECT_EQ(PlayOne(), kT0);
    ASSERT_EQ(m_player->Pause(), PLAY_OK);
    ASSERT_TRUE(m_player->Seek(10));
    // Time for a pump that wrongly went on playing to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(frametests::VideoCalls().size(), 1u);
    // The pause holds back playing, not the seek: the next single frame comes from the landing at
    // 11 s, not from 3 s.
    EXPECT_EQ(PlayOne(), kT0 + 11);
}

TEST_F(SeekPlaybackTest, WithoutSectionTableNothingMoves) {
    fixtures::ChunkedRecording recording;
    recording.withFileInfo = false;
    recording.video = fixtures::VideoInfo{7, 9};
    recording.frames = Frames();
    ASSERT_NO_FATAL_FAILURE(Open("no-sections.qrd", fixtures::BuildChunked(recording)));
    ASSERT_NO_FATAL_FAILURE(Decode());
    EXPECT_EQ(PlayOne(), kT0);
    // Even 0, which succeeds on a recording with sections, fails here, and the frame at 3 s still
    // comes next.
    for (long request : {0L, 10L}) {
        SCOPED_TRACE(request);
        EXPECT_FALSE(m_player->Seek(request));
    }
    // Only PlayOneFrame has notified.
    EXPECT_EQ(NotifySeeks(), (std::vector<std::vector<long long>>{{kHandle, 0, 0}}));
    EXPECT_EQ(PlayOne(), kT0 + 3);
}

// Two minutes whose times step back now and then, a key frame every 13
// frames: what the pump's idle turns learn into the seek index changes no
// landing, whether a seek comes before, during or after them.
TEST_F(SeekPlaybackTest, LandsAsAFreshStreamWhileTheIdlePumpBuildsTheIndex) {
    std::mt19937 random(41);
    std::vector<FrameRecord> frames;
    for (int i = 0; i < 3000; ++i) {
        // About one frame in nine is set back by up to 4.999 s; near the start this could go below
        // zero, hence the clamp. Frame 100 normally has 4000 ms, and set back by 4500 it gets 0.
        int ms = i * 40 - (random() % 9 == 0 ? static_cast<int>(random() % 5000) : 0);
        ms = std::max(ms, 0);
        frames.push_back(
            Frame(kT0 + ms / 1000, 60, 8, i % 13 == 0 ? 1 : 0, static_cast<uint16_t>(ms % 1000)));
    }
    const std::string path =
        m_dir.Write("long.kt7", fixtures::BuildIndexed(frametests::OneSection(frames)));
    for (const bool waitFirst : {false, true}) {
        SCOPED_TRACE(waitFirst ? "seeks after the index is built" : "seeks at once");
        decoder_double::Reset();
        ASSERT_EQ(m_player->Open(path.c_str()), PLAY_OK);
        ASSERT_NO_FATAL_FAILURE(Decode());
        // Long enough for the pump to idle and walk two minutes of headers.
        if (waitFirst) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<int> requests;
        // Requests run 125, 122, down to 2. The first two lie past the last possible time, 2999 *
        // 40 ms = 119.96 s, so failing seeks are compared too.
        for (int second = 125; second >= 1; second -= 3) requests.push_back(second);
        std::shuffle(requests.begin(), requests.end(), random);
        for (const int request : requests) {
            SCOPED_TRACE(request);
            ZEB_FileStream fresh;
            ASSERT_TRUE(fresh.OpenFile(path.c_str()));
            int reached = request;
            const bool landed = fresh.SeekToSecond(&reached);
            ASSERT_EQ(m_player->Seek(request), landed);
            if (!landed) continue;
            // Must be read before PlayOne, which can add a notification of its own; here the last
            // one still belongs to this seek.
            EXPECT_EQ(NotifySeeks().back().back(), reached);
            std::vector<char> next(64 * 1024);
            // Goes in as the room in the buffer and comes back as the record's length.
            int length = static_cast<int>(next.size());
            ASSERT_TRUE(fresh.ReadFrame(next.data(), &length));
            const FrameHeader header =
                FrameHeader::Decode(reinterpret_cast<const unsigned char*>(next.data()));
            EXPECT_EQ(PlayOne(), header.timeSec);
        }
    }
}

}  // namespace

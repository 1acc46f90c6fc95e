/*
 * Plays small hand-built recordings through the player and checks what comes out, either as calls
 * logged by the decoder double or as frames handed to the host's callback. A typical test builds
 * frame records, writes and opens them as a recording, picks the destination with Decode or
 * SendToHost, plays, and compares the results with the records it started from. The destination is
 * chosen after opening and before playing. The section test instead creates its own player and
 * host for each case, so that counts from one case cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DecoderDouble.h"
#include "FrameTestSupport.h"
#include "PlaybackSupport.h"
#include "RecordingWriter.h"

namespace {

using decoder_double::Call;
using fixtures::FrameRecord;
using frametests::Frame;
using frametests::Host;
using frametests::kHandle;
using frametests::kLimit;
using frametests::kWait;

std::vector<unsigned char> VideoOf(const FrameRecord& frame) { return frame.video; }
std::vector<unsigned char> AudioOf(const FrameRecord& frame) { return frame.audio; }
// Video first, then audio, with nothing between them: the order in which the host gets both
// payloads in one buffer.
std::vector<unsigned char> PayloadsOf(const FrameRecord& frame) {
    std::vector<unsigned char> both = frame.video;
    both.insert(both.end(), frame.audio.begin(), frame.audio.end());
    return both;
}

// Keeps whole records in their original order, so the i-th record kept lines up with the i-th
// video call. From the short records it keeps times 11, 12, 13 and 14.
std::vector<FrameRecord> WithVideo(const std::vector<FrameRecord>& frames) {
    std::vector<FrameRecord> out;
    for (const FrameRecord& f : frames) {
        if (!f.video.empty()) out.push_back(f);
    }
    return out;
}

// The same pairing for audio calls: the short records leave only times 12 and 14.
std::vector<FrameRecord> WithAudio(const std::vector<FrameRecord>& frames) {
    std::vector<FrameRecord> out;
    for (const FrameRecord& f : frames) {
        if (!f.audio.empty()) out.push_back(f);
    }
    return out;
}

class FramePumpTest : public frametests::PlaybackTest {};

// Records of 24 to 40 bytes, header included.
const std::vector<FrameRecord>& ShortRecords() {
    // Static because callers hold a reference to it after the function returns.
    static const std::vector<FrameRecord> frames = {
        Frame(10, 0, 0),   // 24 bytes: nothing to hand over
        Frame(11, 10, 0),  // 34 bytes
        Frame(12, 9, 6),   // 39 bytes
        Frame(13, 16, 0),  // 40 bytes
        Frame(14, 4, 6),   // 34 bytes, mostly audio
    };
    return frames;
}

TEST_F(FramePumpTest, ShortRecordsHandTheirPayloadsToTheDecoder) {
    const auto& frames = ShortRecords();
    // A fatal assertion inside a helper only leaves that helper; this wrapper makes the test stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(
        Open("short.kt7", fixtures::BuildIndexed(frametests::OneSection(frames))));
    ASSERT_NO_FATAL_FAILURE(Decode());
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd());

    const auto video = frametests::VideoCalls();
    const auto withVideo = WithVideo(frames);
    // Fatal on purpose: the loop below indexes both lists by the same i, so their sizes must agree
    // first.
    ASSERT_EQ(video.size(), withVideo.size());
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(video[i].data, VideoOf(withVideo[i]));
        EXPECT_EQ(video[i].args[6], withVideo[i].timeSec);
    }
    const auto audio = frametests::AudioCalls();
    const auto withAudio = WithAudio(frames);
    ASSERT_EQ(audio.size(), withAudio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(audio[i].data, AudioOf(withAudio[i]));
        EXPECT_EQ(audio[i].args[3], withAudio[i].timeSec);
    }
    // The audio payload follows the video payload directly.
    EXPECT_EQ(audio[0].args[1], video[1].args[1] + 9);
    // Time 10 is reported although its record has no payload and caused no decoder call.
    EXPECT_EQ(m_host.Progress(), (std::vector<long long>{10, 11, 12, 13, 14}));
    EXPECT_EQ(m_host.Ends(), 1u);
}

TEST_F(FramePumpTest, ShortRecordsHandTheirPayloadsToTheHost) {
    const auto& frames = ShortRecords();
    ASSERT_NO_FATAL_FAILURE(
        Open("short.kt7", fixtures::BuildIndexed(frametests::OneSection(frames))));
    ASSERT_NO_FATAL_FAILURE(SendToHost());
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd());

    const auto sent = m_host.Frames();
    // Unlike the decoder, the host also gets the empty record, as a frame of length 0, so sent
    // frames and records pair up one to one without filtering.
    ASSERT_EQ(sent.size(), frames.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].data, PayloadsOf(frames[i]));
        EXPECT_EQ(sent[i].length,
                  static_cast<int>(frames[i].video.size() + frames[i].audio.size()));
        EXPECT_EQ(sent[i].info.videoLength, static_cast<int>(frames[i].video.size()));
        EXPECT_EQ(sent[i].info.audioLength, static_cast<int>(frames[i].audio.size()));
        EXPECT_EQ(sent[i].info.timeSec, frames[i].timeSec);
    }
    // Frames sent to the host do not reach the decoder too.
    EXPECT_TRUE(decoder_double::CallsOf("ZELO_SendVideoFrame").empty());
    EXPECT_EQ(m_host.Ends(), 1u);
}

// Playback goes on at the sound record after it.
TEST_F(FramePumpTest, ARecordBeyondTheLimitIsPassedOverAndPlaybackEndsOnce) {
    const std::vector<FrameRecord> frames = {
        Frame(1, 60, 8),
        Frame(2, kLimit - 24 - 100, 100),  // exactly the limit
        Frame(3, kLimit - 24 - 99, 100),   // one byte more
        Frame(4, 60, 8),
    };
    ASSERT_NO_FATAL_FAILURE(
        Open("limit.kt7", fixtures::BuildIndexed(frametests::OneSection(frames))));
    ASSERT_NO_FATAL_FAILURE(Decode());
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd());

    const auto video = frametests::VideoCalls();
    // Records 1, 2 and 4 arrive. Record 3 is dropped whole, its audio included, so index 2 below
    // refers to frames[3].
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[0].data, frames[0].video);
    // The header takes 24 bytes and the audio 100, which leaves 2097152 - 124 = 2097028 bytes of
    // video.
    EXPECT_EQ(video[1].args[2], kLimit - 24 - 100);
    EXPECT_TRUE(frametests::SameBytes(video[1].data, frames[1].video));
    EXPECT_EQ(video[2].data, frames[3].video);
    const auto audio = frametests::AudioCalls();
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[1].data, frames[1].audio);
    EXPECT_EQ(m_host.Progress(), (std::vector<long long>{1, 2, 4}));
    EXPECT_EQ(m_host.Ends(), 1u);
}

TEST_F(FramePumpTest, PlayOneFramePlaysThroughLeadingAudioUpToTheFirstVideo) {
    const std::vector<FrameRecord> frames = {Frame(1, 0, 12), Frame(2, 0, 12), Frame(3, 60, 12),
                                             Frame(4, 60, 12)};
    ASSERT_NO_FATAL_FAILURE(
        Open("audio-first.kt7", fixtures::BuildIndexed(frametests::OneSection(frames))));
    ASSERT_NO_FATAL_FAILURE(Decode());

    // One request takes in three records here: times 1 and 2 hold audio alone, and time 3 brings
    // the first video.
    ASSERT_EQ(m_player->PlayOneFrame(), PLAY_OK);
    ASSERT_TRUE(decoder_double::WaitForCalls("ZELO_SendVideoFrame", 1, kWait));
    ASSERT_TRUE(m_host.WaitForProgress(3));
    // Two calls from the leading audio records and one from the audio stored with the first video.
    EXPECT_EQ(frametests::AudioCalls().size(), 3u);
    EXPECT_EQ(frametests::VideoCalls()[0].data, frames[2].video);

    // Taken after the third record's progress has arrived, so that this index points at the first
    // call made by the second request.
    const size_t second = decoder_double::Calls().size();
    ASSERT_EQ(m_player->PlayOneFrame(), PLAY_OK);
    ASSERT_TRUE(decoder_double::WaitForCalls("ZELO_SendVideoFrame", 2, kWait));
    // The fourth record waited for the second request.
    const auto calls = decoder_double::Calls();
    ASSERT_GT(calls.size(), second);
    EXPECT_EQ(calls[second].function, "ZELO_NotifySeek");
    EXPECT_EQ(frametests::VideoCalls()[1].data, frames[3].video);
    ASSERT_TRUE(m_host.WaitForProgress(4));
    EXPECT_EQ(m_host.Progress(), (std::vector<long long>{1, 2, 3, 4}));

    ASSERT_EQ(m_player->Stop(), PLAY_OK);
    ASSERT_TRUE(m_host.WaitForEnd());
    // Destroying the player before counting means that an end reported during its destruction
    // would be counted too.
    m_player.reset();
    EXPECT_EQ(m_host.Ends(), 1u);
}

struct SectionCase {
    const char* name;
    bool chunked;
    std::vector<fixtures::Section> sections;
    // One record is written for each time, and numbers holds the section number expected for the
    // record at the same index.
    std::vector<int32_t> times;
    std::vector<int> numbers;
};

TEST_F(FramePumpTest, EveryFrameCarriesItsSectionNumber) {
    // With no table or a single section every frame gets 0, even time 500 outside 100 to 199. With
    // several, a frame gets the 1-based number of the first section holding its time, both ends
    // included: 300 lies in both overlapping sections and gets 1, while 350 gets 2. Times outside
    // all sections count down from -1, one step per frame, and frames inside a section do not
    // restart the count: 250, 251, 450 and 600 give -1, -2, -3 and -4.
    const std::vector<SectionCase> cases = {
        {"no table", true, {}, {100, 200}, {0, 0}},
        {"one section", false, {{100, 199, 0}}, {100, 150, 500}, {0, 0, 0}},
        {"three sections with gaps",
         false,
         {{100, 199, 0}, {300, 399, 0}, {500, 599, 0}},
         {100, 199, 250, 251, 300, 450, 599, 600},
         {1, 1, -1, -2, 2, -3, 3, -4}},
        {"overlapping sections",
         false,
         {{100, 300, 0}, {200, 400, 0}, {-50, 10, 0}},
         {200, 300, 350, 400, -1, 401},
         {1, 1, 2, 2, 3, -1}},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        decoder_double::Reset();
        std::vector<FrameRecord> frames;
        for (int32_t t : c.times) frames.push_back(Frame(t, 20, 4, 1));
        fixtures::Bytes bytes;
        if (c.chunked) {
            fixtures::ChunkedRecording recording;
            recording.video = fixtures::VideoInfo{7, 9};
            // Without F_IF a chunked recording has no section table.
            recording.withFileInfo = !c.sections.empty();
            recording.sections = c.sections;
            recording.frames = frames;
            bytes = fixtures::BuildChunked(recording);
        } else {
            fixtures::IndexedRecording recording;
            recording.sections = c.sections;
            recording.frames = frames;
            bytes = fixtures::BuildIndexed(recording);
        }
        const std::string path = m_dir.Write(c.chunked ? "sections.qrd" : "sections.kt7", bytes);
        // The player goes before the host that its callbacks write to.
        Host host;
        auto player = std::make_unique<LocalPlayerInterface>();
        ASSERT_EQ(player->Open(path.c_str()), PLAY_OK);
        // Both callbacks are set before Play, so the host sees the run from its first frame.
        player->SetProcessCallBack(&Host::OnProcess, &host);
        ASSERT_TRUE(player->InitModel(false, false));
        ASSERT_EQ(player->SetSendFrameCallBack(&Host::OnSendFrame, &host), PLAY_OK);
        ASSERT_EQ(player->Play(), PLAY_OK);
        ASSERT_TRUE(host.WaitForEnd());
        // With the player gone, the frames and the end count read below are final.
        player.reset();

        std::vector<int> numbers;
        for (const frametests::SentFrame& f : host.Frames()) numbers.push_back(f.info.sectionNo);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(host.Ends(), 1u);
    }
}

}  // namespace

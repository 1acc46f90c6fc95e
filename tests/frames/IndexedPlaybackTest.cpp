/*
 * Writes small recordings to a temporary directory, opens them through the player, and compares
 * what reaches the decoder double and the host with what was written. Header tests vary the size,
 * the section count and the encoder type, and check the open result or the calls that follow. The
 * playback test runs the same frames through the indexed and the chunked format and expects
 * identical decoder calls from both. It must go through opening, decoding and playing in that
 * order. Playing to the end destroys the player, so afterwards only the calls recorded by the
 * double and the reports collected by the host are left to check.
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
using fixtures::Bytes;
using fixtures::FrameRecord;
using frametests::Frame;
using frametests::kHandle;

class IndexedPlaybackTest : public frametests::PlaybackTest {};

// An indexed header of count sections, cut or padded with zeros to size bytes.
Bytes IndexedOf(int count, size_t size) {
    // The sizes in the test below follow 57 + 14 * count: 71 bytes for one section, 99 for three
    // and 1457 for a hundred. The early return for longer data also keeps the unsigned subtraction
    // at the end from wrapping around.
    fixtures::IndexedRecording recording;
    for (int i = 0; i < count; ++i) recording.sections.push_back({i, i, 0});
    Bytes bytes = fixtures::BuildIndexed(recording);
    if (bytes.size() > size) return fixtures::Truncated(bytes, size);
    return bytes.Zeros(size - bytes.size());
}

// Overwrites only the count byte at offset 56, so the header can claim a number of sections that
// its table was not built for. The argument is taken by value, which leaves the caller's bytes
// unchanged.
Bytes WithCount(Bytes bytes, uint8_t count) {
    bytes.PatchU8(56, count);
    return bytes;
}

TEST_F(IndexedPlaybackTest, OpenAcceptsHeadersOfOneTo100Sections) {
    fixtures::IndexedRecording arbitrary;
    // Not interpreted, not even a chunked signature.
    arbitrary.leading = {'I', 'Q', 'R', 'D', 0xFF, 0x00, 0x80, 0x7F, 1,  2,
                         3,   4,   5,   6,   7,    8,    9,    10,   11, 12};
    // The section's offset 71 is the first byte after a header with one section.
    arbitrary.sections = {{1, 2, 71}};
    // The sizes sit on both sides of each limit. Count 3 needs 57 + 3 * 14 = 99 bytes, so 98 must
    // fail. Count 101 gets 57 + 101 * 14 = 1471 bytes, so a table that is too short cannot be the
    // reason for its refusal.
    const struct {
        const char* name;
        Bytes bytes;
        int result;
        int sections;
    } cases[] = {
        {"70 bytes", IndexedOf(1, 70), PLAY_ERR_OPEN_FAILED, 0},
        {"71 bytes", IndexedOf(1, 71), PLAY_OK, 1},
        {"count 0", WithCount(IndexedOf(1, 71), 0), PLAY_ERR_OPEN_FAILED, 0},
        {"count 3", IndexedOf(3, 99), PLAY_OK, 3},
        {"count 3, table cut", IndexedOf(3, 98), PLAY_ERR_OPEN_FAILED, 0},
        {"count 100", IndexedOf(100, 1457), PLAY_OK, 100},
        {"count 101", WithCount(IndexedOf(100, 1471), 101), PLAY_ERR_OPEN_FAILED, 0},
        {"arbitrary first 20 bytes", fixtures::BuildIndexed(arbitrary), PLAY_OK, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.Write("open.kt7", c.bytes);
        // A new player for each case, so no result can depend on an earlier open.
        LocalPlayerInterface player;
        ASSERT_EQ(player.Open(path.c_str()), c.result);
        long long start = 0;
        long long end = 0;
        // Starts at -1, a value no case expects, so a count that was never filled in fails the
        // comparison.
        int count = -1;
        EXPECT_EQ(player.GetFileInfo(start, end, count), c.result == PLAY_OK);
        if (c.result == PLAY_OK) {
            EXPECT_EQ(count, c.sections);
        }
    }
}

TEST_F(IndexedPlaybackTest, TheEncoderTypeReachesTheDecoderWhole) {
    // The first two values use both bytes and have the top bit set, so cutting to 8 bits or
    // extending a sign would change them. Zero still reaches the decoder, but makes the video info
    // query fail.
    for (uint16_t encoderType : {uint16_t{0xBEEF}, uint16_t{0xFFFF}, uint16_t{0}}) {
        SCOPED_TRACE(encoderType);
        // The double collects calls across players; without the reset, the second round would find
        // two created instances instead of one.
        decoder_double::Reset();
        fixtures::IndexedRecording recording = frametests::OneSection({Frame(1, 60)});
        recording.encoderType = encoderType;
        LocalPlayerInterface player;
        const std::string path = m_dir.Write("encoder.kt7", fixtures::BuildIndexed(recording));
        ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
        ASSERT_TRUE(player.InitModel(false, true));
        const auto created = decoder_double::CallsOf("ZELO_CreateInstance");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].args, (std::vector<long long>{encoderType, 0}));
        // Neither field starts at a value expected below, so the zero format must really have been
        // written by the call.
        VideoDecodeInfo info{-1, -1};
        if (encoderType == 0) {
            EXPECT_EQ(player.GetFileVideoInfo(&info), PLAY_FAILED);
        } else {
            ASSERT_EQ(player.GetFileVideoInfo(&info), PLAY_OK);
            EXPECT_EQ(info.videoFormat, 0);
            EXPECT_EQ(info.encoderType, encoderType);
        }
    }
}

TEST_F(IndexedPlaybackTest, WithoutAudioDescriptionTheDecoderGetsTheDefaults) {
    // A fatal assertion inside a helper only leaves that helper; the wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(
        Open("audio.kt7", fixtures::BuildIndexed(frametests::OneSection({Frame(1, 60, 8)}))));
    ASSERT_NO_FATAL_FAILURE(Decode());
    const auto audio = decoder_double::CallsOf("ZELO_SetAudioParam");
    ASSERT_EQ(audio.size(), 1u);
    // After the handle come the default values. The decoder receives them even though the query
    // for the file's own audio info fails.
    EXPECT_EQ(audio[0].args, (std::vector<long long>{kHandle, 0, 0, 1, 0, 16}));
    AduioParam param{};
    EXPECT_EQ(m_player->GetFileAudioInfo(&param), PLAY_FAILED);
}

// Both formats carry the same frames in two sections.
class BothFormatsTest : public frametests::PlaybackTest,
                        public ::testing::WithParamInterface<bool> {};

// Covers records with both payloads, audio only (150) and video only (250 and 300). Values such as
// 0xFFFF and 0x8000 would turn negative if they passed through a signed 16-bit type.
std::vector<FrameRecord> PlayedFrames() {
    FrameRecord first = Frame(100, 60, 8, 1, 1);
    first.videoParam1 = 1;
    first.videoParam2 = 2;
    first.videoParam3 = 3;
    FrameRecord last = Frame(300, 70, 0, 1, 0xFFFF);
    last.videoParam1 = 0xFFFF;
    last.videoParam2 = 0x8000;
    last.videoParam3 = 7;
    return {first, Frame(150, 0, 20, 0, 999), Frame(250, 30, 0), last, Frame(400, 50, 5)};
}

TEST_P(BothFormatsTest, PlaysEveryRecordWithItsPayloadsAndSection) {
    const std::vector<FrameRecord> frames = PlayedFrames();
    const std::vector<fixtures::Section> sections = {{100, 199, 0}, {300, 399, 0}};
    // The section number expected for each frame: 100 and 150 lie in 100 to 199, giving 1, and 300
    // opens the second section, giving 2. A frame outside gets the negated number of the section
    // before it: 250 gives -1, and 400, just past 399, gives -2.
    const std::vector<int> numbers = {1, 1, -1, 2, -2};
    Bytes bytes;
    if (GetParam()) {
        fixtures::ChunkedRecording recording;
        recording.video = fixtures::VideoInfo{7, 9};
        recording.sections = sections;
        recording.frames = frames;
        bytes = fixtures::BuildChunked(recording);
    } else {
        fixtures::IndexedRecording recording;
        recording.encoderType = 9;
        recording.sections = sections;
        recording.frames = frames;
        bytes = fixtures::BuildIndexed(recording);
    }
    ASSERT_NO_FATAL_FAILURE(Open(GetParam() ? "play.qrd" : "play.kt7", bytes));
    ASSERT_NO_FATAL_FAILURE(Decode());
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd());

    std::vector<std::vector<long long>> wantVideo;
    std::vector<std::vector<unsigned char>> wantVideoData;
    std::vector<std::vector<long long>> wantAudio;
    std::vector<std::vector<unsigned char>> wantAudioData;
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord& f = frames[i];
        // An empty payload must cause no send call, so the five records give four video calls and
        // three audio calls.
        if (!f.video.empty()) {
            wantVideo.push_back({kHandle, static_cast<long long>(f.video.size()), f.videoParam1,
                                 f.videoParam2, f.videoParam3, f.timeSec, f.timeMs, numbers[i]});
            wantVideoData.push_back(f.video);
        }
        if (!f.audio.empty()) {
            wantAudio.push_back(
                {kHandle, static_cast<long long>(f.audio.size()), f.timeSec, f.timeMs, numbers[i]});
            wantAudioData.push_back(f.audio);
        }
    }
    // The payload address is left out: it only has to point at the bytes.
    const auto withoutAddress = [](const std::vector<Call>& calls) {
        std::vector<std::vector<long long>> args;
        for (const Call& call : calls) {
            std::vector<long long> a = call.args;
            // The address is the second argument, right after the handle; the expected rows have
            // no entry for it.
            a.erase(a.begin() + 1);
            args.push_back(a);
        }
        return args;
    };
    const auto dataOf = [](const std::vector<Call>& calls) {
        std::vector<std::vector<unsigned char>> data;
        for (const Call& call : calls) data.push_back(call.data);
        return data;
    };
    EXPECT_EQ(withoutAddress(frametests::VideoCalls()), wantVideo);
    EXPECT_EQ(dataOf(frametests::VideoCalls()), wantVideoData);
    EXPECT_EQ(withoutAddress(frametests::AudioCalls()), wantAudio);
    EXPECT_EQ(dataOf(frametests::AudioCalls()), wantAudioData);
    // One report per record in whole seconds, including the audio-only record and those outside
    // both sections; 150 s with 999 ms is still reported as 150.
    EXPECT_EQ(m_host.Progress(), (std::vector<long long>{100, 150, 250, 300, 400}));
    EXPECT_EQ(m_host.Ends(), 1u);
    // The player is already destroyed here, so this count is final and would also show a second
    // release.
    EXPECT_EQ(decoder_double::CallsOf("ZELO_ReleaseInstance").size(), 1u);
}

// Runs the test with false and true; the function turns these into readable suffixes for the test
// names.
INSTANTIATE_TEST_SUITE_P(Formats, BothFormatsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& format) {
                             return format.param ? "Chunked" : "Indexed";
                         });

}  // namespace

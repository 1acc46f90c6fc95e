// `localplayer check --decode` on the samples and on damaged copies of them:
// the video and audio frames that FFmpeg cannot decode cleanly are named by
// number, byte and time, grouped into spans, and FFmpeg's own log stays off
// the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "DamagedCopy.h"
#include "RecordingWriter.h"
#include "ReferencePicture.h"
#include "TestPictureEncoder.h"
#include "ToolRunner.h"

namespace {

using cli_test::ListedFrame;
using cli_test::RunTool;

std::string Sample(const std::string& name) {
    return std::string(LOCALPLAYER_SAMPLES) + "/" + name;
}

fixtures::Bytes ReadAll(const std::string& path) { return cli_test::ReadRecording(path); }

// The frames of the intact sample.qrd are listed once for the suite and only read afterwards,
// while each test gets its own temporary directory. Tests use the list twice: to aim damage at a
// chosen payload, and to know which byte and time the tool should name for it.
class CheckDecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_frames = cli_test::ListFrames(Sample("sample.qrd")); }

    // The payload of frame `number` (from 1) starts this many bytes in.
    static size_t PayloadAt(long long number, size_t into) {
        // Frame 10 is s_frames[9]. A number of 0 would wrap round to a huge index, so callers must
        // count from 1.
        return cli_test::PayloadAt(s_frames, static_cast<size_t>(number - 1), into);
    }

    // The same name gives the same path again, so a copy has to be checked before the next case
    // writes over it.
    std::string Write(const std::string& name, const fixtures::Bytes& bytes) {
        const std::string path = m_dir.Path(name).string();
        fixtures::WriteFile(path, bytes);
        return path;
    }

    // Stays valid for the damaged copies of sample.qrd too: their damage lies inside payloads and
    // moves no record, so offsets and times are those of the intact file.
    static std::vector<ListedFrame> s_frames;
    fixtures::TempDir m_dir;
};

std::vector<ListedFrame> CheckDecodeTest::s_frames;

TEST_F(CheckDecodeTest, TheIntactSamplesDecodeWhole) {
    for (const char* name : {"sample.qrd", "sample.kt7", "sample-h265.qrd"}) {
        SCOPED_TRACE(name);
        // Each sample is run twice, for the text report and for the JSON one, so that the two
        // cannot disagree about a sound file.
        const cli_test::ToolResult text = RunTool({"check", "--decode", Sample(name)});
        EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
        EXPECT_NE(text.out.find("decoded, 0 not cleanly, 0 FFmpeg log lines"), std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find("result      sound"), std::string::npos) << text.out;
        EXPECT_EQ(text.err, "");
        const auto json =
            nlohmann::json::parse(RunTool({"check", "--decode", "--json", Sample(name)}).out);
        EXPECT_TRUE(json["sound"]);
        EXPECT_TRUE(json["picturesDecoded"]);
        EXPECT_TRUE(json["decode"]["decoded"]);
        EXPECT_GT(json["decode"]["videoFrames"], 0);
        EXPECT_TRUE(json["decode"]["undecodableFrames"].empty());
        EXPECT_EQ(json["decode"]["audioDecoded"], 1500);
        EXPECT_EQ(json["decode"]["audioCodec"], "pcm_s16le");
    }
}

// A second of encoded test pictures at 25 a second, each record with the
// audio payload `audio` gives for its number (from 1) in the format the
// audio description names.
std::string EncodedClip(const fixtures::TempDir& dir, const fixtures::AudioInfo& format,
                        const std::function<size_t(long long)>& audioBytes) {
    // One encoder makes the whole clip, in order, because later pictures may be coded against
    // earlier ones. Its rate of 25 matches the 40 ms step and the 25 records below.
    fixtures::TestPictureEncoder encoder(VideoCodec::H264, 160, 120, 25);
    fixtures::ChunkedRecording r;
    r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    r.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 1);
    r.video = fixtures::VideoInfo{2, 1};
    r.audio = format;
    constexpr int kStart = 1705305600;  // 2024-01-15 08:00:00 UTC
    r.sections.push_back({kStart, kStart + 1, 0, 0});
    for (long long n = 1; n <= 25; ++n) {
        // The 64-bit factor is needed: kStart * 1000 does not fit in a 32-bit int. Record 1 falls
        // on kStart itself and record 25 lies 960 ms later, still inside the one-second section.
        const std::int64_t ms = std::int64_t{kStart} * 1000 + (n - 1) * 40;
        fixtures::EncodedPicture picture = encoder.Encode(ms);
        fixtures::FrameRecord f;
        // The record keeps its time in two parts: 1705305600960 ms becomes 1705305600 s and 960
        // ms.
        f.timeSec = static_cast<int32_t>(ms / 1000);
        f.timeMs = static_cast<uint16_t>(ms % 1000);
        f.keyFrame = picture.keyFrame ? 1 : 0;
        f.video = std::move(picture.data);
        // A size of 0 makes a record without audio, which one of the cases below relies on.
        f.audio = fixtures::Payload(audioBytes(n), static_cast<uint8_t>(n));
        r.frames.push_back(std::move(f));
    }
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return dir.Write("clip.qrd", fixtures::BuildChunked(r));
}

TEST_F(CheckDecodeTest, AudioPayloadsOfPartSamplesAreNamedInTheirFormat) {
    // The first number is the codec (1 PCM, 2 u-law, 3 A-law), followed by the rate, the bits of a
    // sample and the channels. Bits / 8 times channels gives the bytes that a payload must be a
    // multiple of: 2 for pcm16, 4 for stereo16 and 2 for stereo8.
    const fixtures::AudioInfo pcm16{1, 8000, 16, 1, 0};
    const fixtures::AudioInfo stereo16{1, 8000, 16, 2, 0};
    const fixtures::AudioInfo stereo8{1, 8000, 8, 2, 0};
    const fixtures::AudioInfo mulaw{2, 8000, 8, 1, 0};
    const fixtures::AudioInfo alaw{3, 8000, 8, 1, 0};
    // Makes a size function that gives `bad` bytes for the listed frames and `good` for the
    // others. The inner lambda copies what it captures, since it outlives this call. A bad size
    // need not be odd: 642 is even, but leaves 2 bytes over when divided by 4.
    const auto odd = [](std::set<long long> frames, size_t bad, size_t good) {
        return [=](long long n) { return frames.count(n) != 0 ? bad : good; };
    };
    // A case with no spans expects every payload to decode. The others show how bad payloads are
    // grouped: 20 to 22 make one span, the whole payload 6 parts 5 from 7, but record 11, which
    // has no audio at all, does not part 10 from 12.
    const struct {
        const char* name;
        fixtures::AudioInfo format;
        std::function<size_t(long long)> bytes;
        const char* codec;
        // Each span: its first and last frame.
        std::vector<std::pair<long long, long long>> spans;
        const char* reason;  // of the first frame listed
    } cases[] = {
        {"a 16-bit payload cut to an odd length",
         pcm16,
         odd({10}, 319, 320),
         "pcm_s16le",
         {{10, 10}},
         "the payload's 319 bytes are not a whole number of 2-byte samples"},
        {"16-bit stereo payloads of half a sample frame",
         stereo16,
         odd({20, 21, 22}, 642, 640),
         "pcm_s16le",
         {{20, 22}},
         "the payload's 642 bytes are not a whole number of 4-byte samples of 2 channels"},
        {"a whole payload between two cut ones",
         pcm16,
         odd({5, 7}, 1, 320),
         "pcm_s16le",
         {{5, 5}, {7, 7}},
         "the payload's 1 bytes are not a whole number of 2-byte samples"},
        {"records without audio inside a span",
         pcm16,
         [](long long n) -> size_t { return n == 11              ? 0
                                            : n == 10 || n == 12 ? 5
                                                                 : 320; },
         "pcm_s16le",
         {{10, 12}},
         "the payload's 5 bytes are not a whole number of 2-byte samples"},
        {"8-bit stereo cut to an odd length",
         stereo8,
         odd({25}, 321, 320),
         "pcm_u8",
         {{25, 25}},
         "the payload's 321 bytes are not a whole number of 2-byte samples of 2 channels"},
        {"G.711 u-law of any length", mulaw, odd({3, 4}, 161, 160), "pcm_mulaw", {}, ""},
        {"G.711 A-law of any length", alaw, odd({3}, 1, 160), "pcm_alaw", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = EncodedClip(m_dir, c.format, c.bytes);
        const cli_test::ToolResult run = RunTool({"check", "--decode", "--json", path});
        // One payload that does not decode cleanly is enough for exit code 1, even though all the
        // pictures are whole.
        EXPECT_EQ(run.exitCode, c.spans.empty() ? 0 : 1) << run.out << run.err;
        const auto json = nlohmann::json::parse(run.out);
        const auto& decode = json["decode"];
        EXPECT_EQ(decode["audioCodec"], c.codec);
        // Record 11 is the only one that any case leaves without audio, so its size tells whether
        // the clip holds 24 or 25 payloads.
        const long long withAudio = c.bytes(11) == 0 ? 24 : 25;
        EXPECT_EQ(decode["audioFrames"], withAudio);
        // Cut payloads are counted here as well: with frames 5 and 7 cut, the count is still 25.
        // Only the spans and the frame list tell them apart.
        EXPECT_EQ(decode["audioDecoded"], withAudio);
        EXPECT_EQ(decode["videoFrames"], 25);
        const auto& spans = decode["undecodableSpans"];
        // Must stop the test on a mismatch, because the loop below indexes c.spans by the position
        // in the reported list.
        ASSERT_EQ(spans.size(), c.spans.size()) << decode.dump(2);
        const std::vector<ListedFrame> frames = cli_test::ListFrames(path);
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i]["stream"], "audio");
            EXPECT_EQ(spans[i]["firstFrame"], c.spans[i].first);
            EXPECT_EQ(spans[i]["lastFrame"], c.spans[i].second);
            // Frame numbers start at 1 and indexes at 0. For the span 20 to 22, `first` is 19 and
            // `after` is 22, the index of frame 23, whose offset ends the span.
            const auto first = static_cast<size_t>(c.spans[i].first - 1);
            const auto after = static_cast<size_t>(c.spans[i].second);  // the record after it
            EXPECT_EQ(spans[i]["fromOffset"], frames.at(first).offset);
            // A span that reaches the last record has none after it, as with frame 25, where
            // `after` equals the number of frames. It then ends with the file.
            EXPECT_EQ(spans[i]["toOffset"],
                      after < frames.size()
                          ? frames[after].offset
                          : static_cast<std::int64_t>(std::filesystem::file_size(path)));
        }
        for (const auto& f : decode["undecodableFrames"]) {
            EXPECT_EQ(f["stream"], "audio");
            const ListedFrame& record = frames.at(f["frame"].get<size_t>() - 1);
            EXPECT_EQ(f["offset"], record.offset);
            EXPECT_EQ(f["timeMs"], record.timeMs);
        }
        // Cases without spans end here: the lines below take the first entry of lists that would
        // be empty for them.
        if (c.spans.empty()) continue;
        EXPECT_EQ(decode["undecodableFrames"][0]["reason"], c.reason);
        const cli_test::ToolResult text = RunTool({"check", "--decode", path});
        EXPECT_NE(text.out.find("undecodable audio frames " + std::to_string(c.spans[0].first) +
                                " to " + std::to_string(c.spans[0].second)),
                  std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find(std::string(": ") + c.reason), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("undecodable audio frames: "), std::string::npos) << text.out;
    }
}

// Payloads of 320 bytes are whole 16-bit samples, so only the codec number 9 keeps them from being
// decoded. The report then has a null codec, no decoded audio and the reason in a field of its
// own, and the exit code is 1.
TEST_F(CheckDecodeTest, AudioOfAFormatTheDecoderLibraryDoesNotPlayIsNotDecoded) {
    const std::string path =
        EncodedClip(m_dir, {9, 8000, 16, 1, 0}, [](long long) -> size_t { return 320; });
    const cli_test::ToolResult run = RunTool({"check", "--decode", "--json", path});
    EXPECT_EQ(run.exitCode, 1);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_TRUE(json["decode"]["audioCodec"].is_null());
    EXPECT_EQ(json["decode"]["audioDecoded"], 0);
    EXPECT_NE(json["decode"]["audioNotDecoded"].get<std::string>().find("audio of codec 9"),
              std::string::npos);
    const cli_test::ToolResult text = RunTool({"check", "--decode", path});
    EXPECT_NE(text.out.find("sound       25 audio frames not decoded: audio of codec 9"),
              std::string::npos)
        << text.out;
}

TEST_F(CheckDecodeTest, DamagedCopiesNameTheFramesThatDoNotDecode) {
    // The frame numbers in the table hold only for this sample, so a different one stops the test
    // here.
    ASSERT_EQ(s_frames.size(), 1500u);
    ASSERT_TRUE(s_frames[50].keyFrame);  // frame 51, a key frame a second after frame 26
    const fixtures::Bytes sample = ReadAll(Sample("sample.qrd"));
    // Halfway into the video data of frame 10, so that the flipped bytes hit the coded picture and
    // leave the record's header alone.
    const size_t middle10 = static_cast<size_t>(s_frames[9].videoLength / 2);
    // The second number of a span is an exclusive bound. {10, 11} leaves room for frame 10 alone,
    // while {51, 76} lets the damage to a key frame carry on into the pictures that build on it,
    // without fixing how far.
    const struct {
        const char* name;
        fixtures::Bytes bytes;
        // The first frame of each span; every bad frame lies before `before` of its span.
        std::vector<std::pair<long long, long long>> spans;
    } cases[] = {
        {"bits flipped in a payload",
         fixtures::Flipped(sample, PayloadAt(10, middle10), 16),
         {{10, 11}}},
        {"a key frame garbled", fixtures::Overwritten(sample, PayloadAt(51, 40), 2000), {{51, 76}}},
        {"two damaged places",
         fixtures::Flipped(fixtures::Overwritten(sample, PayloadAt(51, 40), 2000),
                           PayloadAt(10, middle10), 16),
         {{10, 11}, {51, 76}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("damaged.qrd", c.bytes);
        const auto json = nlohmann::json::parse(RunTool({"check", "--decode", "--json", path}).out);
        EXPECT_FALSE(json["sound"]) << json.dump(2);
        const auto& spans = json["decode"]["undecodableSpans"];
        ASSERT_EQ(spans.size(), c.spans.size()) << json.dump(2);
        // Collects the frame numbers listed one by one, to be held against the spans further down.
        std::set<long long> listed;
        for (const auto& f : json["decode"]["undecodableFrames"]) {
            listed.insert(f["frame"].get<long long>());
            const ListedFrame& record = s_frames.at(f["frame"].get<size_t>() - 1);
            EXPECT_EQ(f["offset"], record.offset);
            EXPECT_EQ(f["timeMs"], record.timeMs);
            EXPECT_FALSE(f["reason"].get<std::string>().empty());
            // A bad picture has to come with the FFmpeg lines that belong to it, not just with a
            // reason.
            EXPECT_FALSE(f["logLines"].empty());
        }
        for (size_t i = 0; i < spans.size(); ++i) {
            const auto& span = spans[i];
            EXPECT_EQ(span["firstFrame"], c.spans[i].first);
            EXPECT_LT(span["lastFrame"], c.spans[i].second);
            EXPECT_EQ(span["fromOffset"],
                      s_frames[static_cast<size_t>(c.spans[i].first - 1)].offset);
            // Both ends count, so a span from 10 to 10 holds 1 frame.
            EXPECT_EQ(span["frames"],
                      span["lastFrame"].get<long long>() - span["firstFrame"].get<long long>() + 1);
            // The spans and the frame list must tell the same story: every number inside a span
            // has an entry of its own.
            for (long long n = span["firstFrame"]; n <= span["lastFrame"]; ++n) {
                EXPECT_EQ(listed.count(n), 1u) << "frame " << n;
            }
        }

        const cli_test::ToolResult text = RunTool({"check", "--decode", path});
        EXPECT_EQ(text.exitCode, 1);
        // Video spans are called just "undecodable frames" in the text, where those of sound say
        // "undecodable audio frames".
        EXPECT_NE(text.out.find("undecodable frames " + std::to_string(c.spans[0].first) + " to "),
                  std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find("result      damaged: undecodable frames: "), std::string::npos)
            << text.out;
        // The structure is whole: only decoding finds this damage.
        const cli_test::ToolResult walk = RunTool({"check", path});
        EXPECT_EQ(walk.exitCode, 0) << walk.out;
        EXPECT_NE(walk.out.find("pictures    not decoded (check --decode decodes every frame)"),
                  std::string::npos)
            << walk.out;
        EXPECT_FALSE(
            nlohmann::json::parse(RunTool({"check", "--json", path}).out)["picturesDecoded"]);
    }
}

// Salvage decodes the records it finds, not those the damaged header points at.
TEST_F(CheckDecodeTest, SalvageDecodesTheRecordsItFinds) {
    const std::string path = Write(
        "header.kt7", fixtures::Overwritten(ReadAll(Sample("sample.kt7")), 16, 45));  // the times
    const cli_test::ToolResult run = RunTool({"check", "--salvage", "--decode", "--json", path});
    const auto json = nlohmann::json::parse(run.out);
    // The count matches the intact sample's 1500 audio payloads, so the garbled header costs no
    // record.
    EXPECT_EQ(json["decode"]["videoFrames"], 1500) << run.out;
    EXPECT_EQ(json["decode"]["audioDecoded"], 1500);
    EXPECT_TRUE(json["decode"]["undecodableFrames"].empty()) << json["decode"].dump(2);
}

TEST_F(CheckDecodeTest, FfmpegsLogStaysOffTheTerminalUnlessAskedFor) {
    const std::string path = Write(
        "flipped.qrd",
        fixtures::Flipped(ReadAll(Sample("sample.qrd")),
                          PayloadAt(10, static_cast<size_t>(s_frames[9].videoLength / 2)), 16));
    // Run with a terminal attached as well as without one, since output could differ between the
    // two.
    const cli_test::ToolResult terminal = cli_test::RunToolOnTerminal({"check", "--decode", path});
    EXPECT_EQ(terminal.exitCode, 1);
    // FFmpeg starts its own log lines with a context such as "[h264 @ 0x...]", so this text would
    // show that its default logging got through.
    EXPECT_EQ(terminal.err.find("@ 0x"), std::string::npos) << terminal.err;
    EXPECT_EQ(terminal.err.find("ffmpeg:"), std::string::npos) << terminal.err;
    const cli_test::ToolResult quiet = RunTool({"check", "--decode", path});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out.find("ffmpeg:"), std::string::npos) << quiet.out;
    // Without -v the report gives only the number of FFmpeg lines; with it, the lines themselves
    // follow in the report on standard output, indented and marked "ffmpeg:".
    EXPECT_NE(quiet.out.find("FFmpeg lines)"), std::string::npos) << quiet.out;
    const cli_test::ToolResult verbose = RunTool({"-v", "check", "--decode", path});
    EXPECT_NE(verbose.out.find("    ffmpeg: "), std::string::npos) << verbose.out;
}

}  // namespace

// `localplayer check --decode` on the samples and on damaged copies of them:
// the frames that FFmpeg cannot decode cleanly are named by number, byte and
// time, grouped into spans, and FFmpeg's own log stays off the terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "DamagedCopy.h"
#include "RecordingWriter.h"
#include "ReferencePicture.h"
#include "ToolRunner.h"

namespace {

using cli_test::ListedFrame;
using cli_test::RunTool;

std::string Sample(const std::string& name) {
    return std::string(LOCALPLAYER_SAMPLES) + "/" + name;
}

fixtures::Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return fixtures::Bytes(
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

constexpr size_t kHeaderBytes = 24;  // a frame record's header

class CheckDecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_frames = cli_test::ListFrames(Sample("sample.qrd")); }

    // The payload of frame `number` (from 1) starts this many bytes in.
    static size_t PayloadAt(long long number, size_t into) {
        return static_cast<size_t>(s_frames.at(static_cast<size_t>(number - 1)).offset) +
               kHeaderBytes + into;
    }

    std::string Write(const std::string& name, const fixtures::Bytes& bytes) {
        const std::string path = m_dir.Path(name).string();
        fixtures::WriteFile(path, bytes);
        return path;
    }

    static std::vector<ListedFrame> s_frames;
    fixtures::TempDir m_dir;
};

std::vector<ListedFrame> CheckDecodeTest::s_frames;

TEST_F(CheckDecodeTest, TheIntactSamplesDecodeWhole) {
    for (const char* name : {"sample.qrd", "sample.kt7", "sample-h265.qrd"}) {
        SCOPED_TRACE(name);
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
    }
}

TEST_F(CheckDecodeTest, DamagedCopiesNameTheFramesThatDoNotDecode) {
    ASSERT_EQ(s_frames.size(), 1500u);
    ASSERT_TRUE(s_frames[50].keyFrame);  // frame 51, a key frame a second after frame 26
    const fixtures::Bytes sample = ReadAll(Sample("sample.qrd"));
    const size_t middle10 = static_cast<size_t>(s_frames[9].videoLength / 2);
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
        std::set<long long> listed;
        for (const auto& f : json["decode"]["undecodableFrames"]) {
            listed.insert(f["frame"].get<long long>());
            const ListedFrame& record = s_frames.at(f["frame"].get<size_t>() - 1);
            EXPECT_EQ(f["offset"], record.offset);
            EXPECT_EQ(f["timeMs"], record.timeMs);
            EXPECT_FALSE(f["reason"].get<std::string>().empty());
            EXPECT_FALSE(f["logLines"].empty());
        }
        for (size_t i = 0; i < spans.size(); ++i) {
            const auto& span = spans[i];
            EXPECT_EQ(span["firstFrame"], c.spans[i].first);
            EXPECT_LT(span["lastFrame"], c.spans[i].second);
            EXPECT_EQ(span["fromOffset"],
                      s_frames[static_cast<size_t>(c.spans[i].first - 1)].offset);
            EXPECT_EQ(span["frames"],
                      span["lastFrame"].get<long long>() - span["firstFrame"].get<long long>() + 1);
            for (long long n = span["firstFrame"]; n <= span["lastFrame"]; ++n) {
                EXPECT_EQ(listed.count(n), 1u) << "frame " << n;
            }
        }

        const cli_test::ToolResult text = RunTool({"check", "--decode", path});
        EXPECT_EQ(text.exitCode, 1);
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

TEST_F(CheckDecodeTest, FfmpegsLogStaysOffTheTerminalUnlessAskedFor) {
    const std::string path = Write(
        "flipped.qrd",
        fixtures::Flipped(ReadAll(Sample("sample.qrd")),
                          PayloadAt(10, static_cast<size_t>(s_frames[9].videoLength / 2)), 16));
    const cli_test::ToolResult terminal = cli_test::RunToolOnTerminal({"check", "--decode", path});
    EXPECT_EQ(terminal.exitCode, 1);
    EXPECT_EQ(terminal.err.find("@ 0x"), std::string::npos) << terminal.err;
    EXPECT_EQ(terminal.err.find("ffmpeg:"), std::string::npos) << terminal.err;
    const cli_test::ToolResult quiet = RunTool({"check", "--decode", path});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out.find("ffmpeg:"), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("FFmpeg lines)"), std::string::npos) << quiet.out;
    const cli_test::ToolResult verbose = RunTool({"-v", "check", "--decode", path});
    EXPECT_NE(verbose.out.find("    ffmpeg: "), std::string::npos) << verbose.out;
}

}  // namespace

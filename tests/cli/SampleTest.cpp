// The program on the sample recordings made at build time: a minute at 25
// frames a second in three sections with a gap before the third. The
// samples' header times are written for the build's time zone, which these
// tests share. Their video is encoded, or made up in a build without media
// libraries, so sizes are taken from the recording rather than written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "RecordingWriter.h"
#include "ToolRunner.h"

namespace {

using cli_test::Lines;
using cli_test::RunTool;

const char* const kSamples[] = {"sample.qrd", "sample-h265.qrd", "sample.kt7"};
constexpr long long kStart = 1705305600;
constexpr int kFrames = 1500;

std::string Sample(const char* name) { return std::string(LOCALPLAYER_SAMPLES) + "/" + name; }

cli_test::ToolResult RunHere(const std::vector<std::string>& args) { return RunTool(args, {}); }

bool HasLine(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleTest, InfoShowsThreeSectionsAndTheGap) {
    const cli_test::ToolResult text = RunHere({"info", "--timeline", Sample(GetParam())});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(HasLine(text.out, "sections  3")) << text.out;
    EXPECT_TRUE(HasLine(text.out, "gaps      1")) << text.out;
    EXPECT_NE(text.out.find("\ntimeline  "), std::string::npos);
    // 60 columns for 75 s: 16 for each section of 20 s, 12 for the gap of 15 s.
    std::string timeline = "[";
    timeline.append(16, '1').append(16, '2').append(12, '.').append(16, '3').append("]");
    EXPECT_NE(text.out.find(timeline), std::string::npos) << text.out;

    const cli_test::ToolResult json = RunHere({"info", "--json", Sample(GetParam())});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info["seconds"], 75);
    const long long starts[] = {0, 20, 55};
    ASSERT_EQ(info["sections"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(info["sections"][i]["start"]["unix"], kStart + starts[i]);
        EXPECT_EQ(info["sections"][i]["seconds"], 20);
    }
    ASSERT_EQ(info["gaps"].size(), 1u);
    EXPECT_EQ(info["gaps"][0]["after"], 2);
    EXPECT_EQ(info["gaps"][0]["seconds"], 15);
    const bool chunked = std::string(GetParam()).ends_with(".qrd");
    const bool h265 = std::string(GetParam()).find("h265") != std::string::npos;
    EXPECT_EQ(info["video"]["encoderType"], h265 ? 2 : 1);
    EXPECT_EQ(info["video"]["videoFormat"], chunked ? 2 : 0);
    // The indexed sample describes no audio; its frames carry the default.
    EXPECT_EQ(info["audio"]["description"], "PCM 16-bit 8000 Hz mono");
    EXPECT_EQ(info["audio"]["described"], chunked);
    EXPECT_EQ(info["audio"].contains("audioParam1"), chunked);
    EXPECT_EQ(info["keyFrameInterval"], 25);
    // The video's bytes over the 60 s the three sections' frames cover.
    const cli_test::ToolResult frames = RunHere({"frames", "--json", Sample(GetParam())});
    const auto totals = nlohmann::json::parse(Lines(frames.out).back())["totals"];
    EXPECT_EQ(info["videoBitRate"], totals["videoBytes"].get<long long>() * 8 / 60);
}

TEST_P(SampleTest, FramesHaveKeyFramesEverySecondAndAudioWithEach) {
    const cli_test::ToolResult r = RunHere({"frames", "--json", Sample(GetParam())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), kFrames + 1u);
    int perSection[4] = {};
    int keyFrameLength = 0;
    for (int i = 0; i < kFrames; ++i) {
        const auto row = nlohmann::json::parse(lines[static_cast<size_t>(i)]);
        const int video = row["videoLength"];
        // Key frames, one a second, are the large ones.
        EXPECT_EQ(row["keyFrame"], i % 25 == 0) << i;
        if (i % 25 == 0) {
            keyFrameLength = video;
        } else {
            EXPECT_TRUE(video > 0 && video < keyFrameLength) << i << ": " << video;
        }
        EXPECT_EQ(row["audioLength"], 640);
        EXPECT_EQ(row["timeMs"], i % 25 * 40);
        EXPECT_EQ(row["videoParam1"], 640);
        EXPECT_EQ(row["videoParam2"], 360);
        EXPECT_EQ(row["videoParam3"], 25);
        ++perSection[std::clamp(row["sectionNo"].get<int>(), 0, 3)];
    }
    EXPECT_EQ(perSection[0], 0);
    EXPECT_EQ(perSection[1], 500);
    EXPECT_EQ(perSection[2], 500);
    EXPECT_EQ(perSection[3], 500);
}

TEST_P(SampleTest, FastPlayReportsEverySecondAndTheEnd) {
    const cli_test::ToolResult r = RunHere({"play", "--speed", "max", Sample(GetParam())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    // Not a terminal: one line per second of recording, then the end report.
    ASSERT_EQ(lines.size(), 60u + 1u) << r.out;
    EXPECT_EQ(lines.front(), "08:00:00.000  0:00.000 / 1:15  frame 1  section 1") << r.err;
    EXPECT_EQ(lines[40], "08:00:55.000  0:55.000 / 1:15  frame 1001  section 3") << r.err;
    EXPECT_EQ(lines.back(),
              "end: 1500 frames played, the last frame 1500 at 2024-01-15 08:01:14.960")
        << r.err;
}

TEST_P(SampleTest, PlayStopsAtTheEndOfTheRange) {
    // 30 s to 40 s: the 250 frames up to the gap, none after it.
    const cli_test::ToolResult r =
        RunHere({"play", "--speed", "max", "--from", "0:30", "-t", "10", Sample(GetParam())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "08:00:30.000  0:30.000 / 1:15  frame 751  section 2") << r.err;
    EXPECT_EQ(lines.back(),
              "end: 250 frames played, the last frame 1000 at 2024-01-15 08:00:39.960")
        << r.err;
}

TEST_P(SampleTest, ExtractWritesEveryPayload) {
    const cli_test::ToolResult frames = RunHere({"frames", "--json", Sample(GetParam())});
    ASSERT_EQ(frames.exitCode, 0);
    const auto totals = nlohmann::json::parse(Lines(frames.out).back())["totals"];

    const fixtures::TempDir dir;
    const std::string video = dir.Path("v.bin").string();
    const std::string audio = dir.Path("a.bin").string();
    const cli_test::ToolResult r =
        RunHere({"extract", Sample(GetParam()), "--video", video, "--audio", audio});
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(video), totals["videoBytes"].get<std::uintmax_t>());
    EXPECT_EQ(std::filesystem::file_size(audio), kFrames * 640u);
}

// The samples' 15 s gap lies beyond the muxer's interleaving limit: the file
// must not depend on how far the AAC thread has come when the picture after
// it is written, so exports run side by side give the same bytes.
TEST_P(SampleTest, ExportsRunSideBySideWriteTheSameFile) {
    const fixtures::TempDir dir;
    constexpr int kRuns = 8;
    std::vector<std::string> outputs;
    std::vector<std::thread> runs;
    std::vector<cli_test::ToolResult> results(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        outputs.push_back(dir.Path(std::to_string(i) + ".mp4").string());
    }
    for (int i = 0; i < kRuns; ++i) {
        runs.emplace_back([&, i] {
            results[i] = RunHere({"export", "-q", Sample(GetParam()), "-o", outputs[i]});
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> data(std::filesystem::file_size(path));
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        return data;
    };
    const std::vector<char> first = bytes(outputs[0]);
    ASSERT_FALSE(first.empty());
    for (int i = 0; i < kRuns; ++i) {
        ASSERT_EQ(results[i].exitCode, 0) << results[i].err;
        EXPECT_TRUE(bytes(outputs[i]) == first) << outputs[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SampleTest, ::testing::ValuesIn(kSamples), [](const auto& param) {
    // "qrd", "h265_qrd", "kt7"
    std::string name = std::string(param.param).substr(7);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// Every state of a line redrawn in place: the texts between '\r' and the
// erase to the end of the line.
std::vector<std::string> Redraws(const std::string& line) {
    std::vector<std::string> draws;
    for (size_t at = line.find('\r'); at != std::string::npos; at = line.find('\r', at + 1)) {
        const size_t end = line.find("\x1b[K", at);
        if (end != std::string::npos) {
            draws.push_back(line.substr(at + 1, end - at - 1));
        }
    }
    return draws;
}

// The size the progress line shows for the recording's video, e.g. "3.7 MiB".
std::string VideoMiB(const char* sample) {
    const cli_test::ToolResult r = RunHere({"frames", "--json", Sample(sample)});
    const auto totals = nlohmann::json::parse(Lines(r.out).back())["totals"];
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", totals["videoBytes"].get<double>() / 1048576);
    return text;
}

TEST(SampleTerminalTest, ProgressIsRedrawnInPlaceOnATerminal) {
    const fixtures::TempDir dir;
    const struct {
        std::vector<std::string> args;
        int columns;
        std::string last;  // the final state of the redrawn line
        std::string report;
    } cases[] = {
        {{"play", "--speed", "max", Sample("sample.qrd")},
         80,
         "08:01:14.960  1:14.960 / 1:15  frame 1500  section 3",
         "end: 1500 frames played"},
        {{"extract", Sample("sample.kt7"), "--video", dir.Path("v.bin").string()},
         80,
         "[==============================]  100%  " + VideoMiB("sample.kt7") + "  1500 frames",
         "wrote 1500 frames"},
        // A narrow terminal: the line is cut, never wrapped.
        {{"play", "--speed", "max", Sample("sample.kt7")},
         30,
         "08:01:14.960  1:14.960 / 1:15",
         "end: 1500 frames played"},
        {{"extract", "-y", Sample("sample.kt7"), "--video", dir.Path("v.bin").string()},
         30,
         "[============================",
         "wrote 1500 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " in " + std::to_string(c.columns) + " columns");
        const cli_test::ToolResult r = cli_test::RunToolOnTerminal(c.args, c.columns);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // The terminal ends lines with CR LF: one for the redrawn line, one for the report.
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 2u) << r.err;
        const std::vector<std::string> draws = Redraws(lines[0]);
        ASSERT_FALSE(draws.empty()) << lines[0];
        EXPECT_EQ(draws.back(), c.last) << lines[0];
        for (const std::string& d : draws) {
            EXPECT_LT(d.size(), static_cast<size_t>(c.columns)) << d;
        }
        EXPECT_EQ(lines[1].rfind(c.report, 0), 0u) << lines[1];
    }
}

TEST(SampleInterruptTest, CtrlCStopsPlaybackWithTheEndReport) {
    // At normal speed the sample plays for about a minute.
    cli_test::RunningTool tool({"play", Sample("sample.qrd")}, {});
    ASSERT_TRUE(tool.WaitForOutput("frame 26 ", std::chrono::seconds(60))) << tool.Output();
    tool.Signal(SIGINT);
    const cli_test::ToolResult r = tool.Finish(std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("stopped: ", 0), 0u) << r.err;
    EXPECT_EQ(lines.back().find("1500 frames"), std::string::npos) << r.err;
}

}  // namespace

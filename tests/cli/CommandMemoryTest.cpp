// The peak memory of the commands that walk a recording's records does not
// grow with their number: each runs as a whole process on a recording and on
// one ten times as long, and the longer may take only a little more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "TestPictureRecording.h"
#include "ToolRunner.h"
#include "WholeProcess.h"

namespace {

// 30,000 and 300,000 records of a small picture: a list of every record
// (56 bytes each, and twice that while it grows) would take 15 MB more.
constexpr int kShortSeconds = 1200;
constexpr int kLongSeconds = 10 * kShortSeconds;
// What a process's peak differs by from run to run, with room to spare:
// measured up to 4.4 MB alone and 6.7 MB beside a full parallel test run
// (the threads' heaps and the muxer's cues and buffers), a list of every
// record 17 MB and more.
constexpr double kMostGrowthMB = 10;

class CommandMemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new fixtures::TempDir();
        bench::WriteTestPictureRecording(s_dir->Path("short.kt7"), kShortSeconds, 32, 18);
        bench::WriteTestPictureRecording(s_dir->Path("long.kt7"), kLongSeconds, 32, 18);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // "END" in the arguments stands for ten seconds before the end.
    static double PeakMB(const std::string& recording, int seconds,
                         std::vector<std::string> arguments) {
        for (std::string& a : arguments) {
            if (a.rfind("END", 0) == 0) a = std::to_string(seconds - 10) + a.substr(3);
        }
        arguments.insert(arguments.begin(), {LOCALPLAYER_TOOL, "-q"});
        arguments.insert(arguments.begin() + 3, s_dir->Path(recording).string());
        return bench::RunWholeProcess(arguments).peakBytes / 1e6;
    }

    static std::string Out(const std::string& name) { return s_dir->Path(name).string(); }

    static fixtures::TempDir* s_dir;
};

fixtures::TempDir* CommandMemoryTest::s_dir = nullptr;

TEST_F(CommandMemoryTest, TheRecordsOfALongerRecordingTakeNoMoreMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own memory (freed blocks held back, shadow) grows with
    // the work done.
    GTEST_SKIP() << "peak memory means nothing under a sanitizer";
#endif
    const std::vector<std::vector<std::string>> commands = {
        {"frames"},
        {"frames", "--json", "--from", "END"},
        {"frames", "--salvage", "-t", "10"},
        {"extract", "--video", Out("video.h264"), "-y"},
        {"extract", "--from", "END", "--video", Out("end.h264"), "-y"},
        {"export", "-o", Out("all.mkv"), "-y"},
        {"export", "--close-gaps", "-o", Out("all.mkv"), "-y"},
        {"export", "--salvage", "-o", Out("all.mkv"), "-y"},
        // MP4's muxer keeps an entry for each packet until its index is
        // written: ten seconds leave it little.
        {"export", "--from", "END", "-o", Out("end.mp4"), "-y"},
        // From a key frame, and from between two, where single frames lead
        // from the key frame before to the range's first.
        {"play", "--no-window", "--speed", "max", "--from", "END"},
        {"play", "--no-window", "--speed", "max", "--from", "END.52", "-t", "2"},
    };
    for (const auto& command : commands) {
        std::string line;
        for (const std::string& a : command) line += " " + a;
        SCOPED_TRACE(line);
        const double shorter = PeakMB("short.kt7", kShortSeconds, command);
        const double longer = PeakMB("long.kt7", kLongSeconds, command);
        EXPECT_LT(longer - shorter, kMostGrowthMB) << shorter << " MB, then " << longer << " MB";
    }
}

}  // namespace

// Play names the frames it plays near the end of the long recording by
// their numbers in the whole listing, from a key frame and from between two.
TEST_F(CommandMemoryTest, PlayNearTheEndNamesTheFramesAsTheWholeListingDoes) {
    for (const char* from : {"", ".52"}) {
        const std::string start = std::to_string(kLongSeconds - 10) + from;
        SCOPED_TRACE(start);
        const std::string path = s_dir->Path("long.kt7").string();
        const cli_test::ToolResult listed =
            cli_test::RunTool({"frames", "--json", "--from", start, "-t", "2", path}, {});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::vector<std::string> rows;
        std::string::size_type at = 0;
        while ((at = listed.out.find("{\"frame\":", at)) != std::string::npos) {
            at += 9;
            rows.push_back(listed.out.substr(at, listed.out.find(',', at) - at));
        }
        ASSERT_GE(rows.size(), 2u) << listed.out;
        const cli_test::ToolResult played = cli_test::RunTool(
            {"play", "--no-window", "--speed", "max", "--from", start, "-t", "2", path}, {});
        ASSERT_EQ(played.exitCode, 0) << played.err;
        EXPECT_NE(played.err.find("  frame " + rows.front() + "  "), std::string::npos)
            << played.err;
        const std::string end = "end: " + std::to_string(rows.size()) +
                                " frames played, the last frame " + rows.back() + " at ";
        EXPECT_NE(played.err.find(end), std::string::npos) << played.err;
        // On a terminal the progress line is redrawn in place, last with the
        // last frame.
        const cli_test::ToolResult shown = cli_test::RunToolOnTerminal(
            {"play", "--no-window", "--speed", "max", "--from", start, "-t", "2", path});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_NE(shown.err.find("  frame " + rows.back() + "  "), std::string::npos) << shown.err;
        EXPECT_NE(shown.err.find(end), std::string::npos) << shown.err;
    }
}

// The program on small recordings written byte by byte: what it prints,
// which files it leaves, and its exit codes. Local times are in UTC.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <tuple>

#include "DamagedCopy.h"
#include "RecordingWriter.h"
#include "ToolRunner.h"

namespace {

using cli_test::Lines;
using cli_test::RunTool;
using fixtures::FrameRecord;

// 2024-01-15 08:00:00 UTC.
constexpr int32_t kT = 1705305600;

// Builds a frame record whose fields can be told apart in the tool's output: videoParam1 is the
// seed, videoParam2 twice the seed, and the audio payload comes from another seed than the video
// payload. Seed 4 thus gives the parameters 4, 8 and 65535. A length of 0 makes a record that
// lacks that stream. Tests call SmallFrames() again to get the expected bytes, so the same
// arguments must keep giving the same payloads.
FrameRecord Frame(int32_t second, uint16_t ms, size_t video, size_t audio, uint8_t key,
                  uint8_t seed) {
    FrameRecord f;
    f.videoParam1 = seed;
    f.videoParam2 = static_cast<uint16_t>(seed * 2);
    f.videoParam3 = 0xFFFF;  // widened without sign: 65535
    f.timeSec = second;
    f.timeMs = ms;
    f.video = fixtures::Payload(video, seed);
    // The sum is an int, and the cast brings it back to a byte: seed 200 gives 300, which wraps to
    // 44. The long recording further down runs its seeds through the whole byte range.
    f.audio = fixtures::Payload(audio, static_cast<uint8_t>(seed + 100));
    f.keyFrame = key;
    return f;
}

// Three sections; two frames fall in the gap between the second and the third.
std::vector<FrameRecord> SmallFrames() {
    // Frame 2 has no audio and frame 7 no video, so each stream is found in 6 of the 7 records;
    // the key frames are 1, 3 and 6. The payloads add up to 352 bytes of video and 56 of audio. A
    // changed length, time or key flag also changes the offsets, totals and ranges spelled out in
    // the tests below.
    return {
        Frame(kT + 0, 0, 60, 8, 1, 1),   Frame(kT + 1, 500, 55, 0, 0, 2),
        Frame(kT + 2, 0, 70, 8, 1, 3),   Frame(kT + 4, 0, 52, 8, 0, 4),
        Frame(kT + 5, 0, 51, 8, 0, 5),   Frame(kT + 6, 0, 64, 8, 1, 6),
        Frame(kT + 7, 250, 0, 16, 0, 7),
    };
}
// The section number expected for each entry of SmallFrames(), by index. Sections count from 1;
// the two frames outside, at 4 s and 5 s, get -1 and -2 in file order. The list has to change
// together with SmallFrames() and SmallSections().
const int kSmallSections[] = {1, 1, 2, -1, -2, 3, 3};

// Both ends are whole seconds that belong to the section, so kT to kT + 1 lasts 2 s and holds
// frame 2 at 1.5 s. Seconds 4 and 5 belong to no section, which makes the single gap that `info`
// reports.
std::vector<fixtures::Section> SmallSections() {
    return {{kT, kT + 1, 0, 0}, {kT + 2, kT + 3, 0, 0}, {kT + 6, kT + 9, 0, 0}};
}

// Comes to 800 bytes: 224 ahead of the first record, seven record headers of 24 bytes, 352 bytes
// of video and 56 of audio. Tests that cut or overwrite the file at a record pass a layout to
// learn where the records begin; the others leave it null.
fixtures::Bytes SmallChunked(fixtures::Layout* layout = nullptr) {
    fixtures::ChunkedRecording r;
    // The header stores calendar times without a zone, while the sections hold Unix times. The two
    // agree only when this text is read as UTC; the time zone tests build on that. The end, 10 s,
    // is the second after the last one covered by section 3.
    r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    r.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 10);
    r.video = fixtures::VideoInfo{2, 1};
    r.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
    r.sections = SmallSections();
    r.frames = SmallFrames();
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildChunked(r, layout);
}

// The same times, sections and frames as SmallChunked() in the other container, so that one set of
// expectations can serve both formats.
fixtures::Bytes SmallIndexed(fixtures::Layout* layout = nullptr) {
    fixtures::IndexedRecording r;
    r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    r.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 10);
    r.encoderType = 1;
    r.sections = SmallSections();
    r.frames = SmallFrames();
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildIndexed(r, layout);
}

// Reads in binary, so the payload bytes arrive unchanged. A file that cannot be opened gives an
// empty string rather than an error, which a comparison with expected payloads then shows as a
// difference.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes `extract` should write for one stream: the payloads from index `first` on, joined with
// nothing between them. `first` counts from 0, while the tool numbers frames from 1. A record
// without the stream adds nothing, so frame 7 leaves the video unchanged.
std::string Concatenated(const std::vector<FrameRecord>& frames, size_t first, bool video) {
    std::string bytes;
    for (size_t i = first; i < frames.size(); ++i) {
        const std::vector<uint8_t>& p = video ? frames[i].video : frames[i].audio;
        bytes.append(p.begin(), p.end());
    }
    return bytes;
}

// Lists the bare names of all entries, pipes and links included. The directory iterator promises
// no order, so callers that expect more than one name sort the result first.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Recordings go straight into the temporary directory and the tool's outputs into its subdirectory
// out/. Because of that split, FilesIn(Out()) shows just what the tool left behind, and an
// unexpected temporary file makes the comparison fail. Each test runs on a fixture object of its
// own.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(Out()); }
    std::filesystem::path Out() const { return m_dir.Path("out"); }
    std::string OutPath(const char* name) const { return (Out() / name).string(); }
    // Returns the path of the written file, ready to be used as an argument of the tool.
    std::string Write(const char* name, const fixtures::Bytes& bytes) const {
        return m_dir.Write(name, bytes);
    }

    fixtures::TempDir m_dir;
};

// Compares the whole report, so a change in any line or its spacing shows here. The timeline
// spreads the 10 s of the recording over 60 characters, 6 a second: sections 1 and 2 and the gap
// last 2 s and take 12 each, and section 3 lasts 4 s and takes 24.
TEST_F(EndToEndTest, InfoDescribesTheRecording) {
    const std::string path = Write("small.qrd", SmallChunked());
    const cli_test::ToolResult r = RunTool({"info", "--timeline", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "file      " + path +
                         "\n"
                         "format    chunked (.qrd)\n"
                         "start     2024-01-15 08:00:00  (unix 1705305600)\n"
                         "end       2024-01-15 08:00:10  (unix 1705305610)\n"
                         "length    10s\n"
                         "zone      UTC (UTC+00:00)\n"
                         "size      800 bytes (800 B)\n"
                         "frames    7, 1.000 a second, a key frame every 2 (2.000 s)\n"
                         "sections  3\n"
                         "  1  2024-01-15 08:00:00 .. 2024-01-15 08:00:01  2s\n"
                         "  2  2024-01-15 08:00:02 .. 2024-01-15 08:00:03  2s\n"
                         "  3  2024-01-15 08:00:06 .. 2024-01-15 08:00:09  4s\n"
                         "gaps      1\n"
                         "  between 2 and 3  2024-01-15 08:00:04 .. 2024-01-15 08:00:05  2s\n"
                         "video     format 2, encoder type 1\n"
                         "audio     PCM 16-bit 8000 Hz mono\n"
                         "timeline  08:00:00 [" +
                         std::string(12, '1') + std::string(12, '2') + std::string(12, '.') +
                         std::string(24, '3') + "] 08:00:10\n");
}

// Each recording lacks something that the report normally shows, and `info` must still succeed and
// say what is unknown. The cases name just the lines that matter for them.
TEST_F(EndToEndTest, InfoOnRecordingsThatLackParts) {
    // Without the file information there are neither header times nor sections, so the timeline
    // has nothing to span, although the frames themselves have times.
    fixtures::ChunkedRecording bare;
    bare.withFileInfo = false;
    bare.frames = SmallFrames();
    fixtures::ChunkedRecording noDescriptions;
    noDescriptions.sections = SmallSections();
    noDescriptions.frames = SmallFrames();
    // Three sections announced, one described.
    fixtures::ChunkedRecording unfilled;
    // The announced count and the described entries are set apart on purpose. The report follows
    // the count, so sections 2 and 3 appear with unknown times, and no gap is derived from them.
    unfilled.sectionCount = 3;
    unfilled.sections = {{kT + 2, kT + 3, 0, 0}};
    // The player opens it only when the file could hold the announced sections.
    unfilled.frames = SmallFrames();
    // Neither header text can be read as a time, so the timeline takes its span from the one
    // section. Its seconds 0 and 1 both count, which puts the end at 08:00:02 and fills all 60
    // characters with section 1.
    fixtures::IndexedRecording noTimes;
    noTimes.startTime = fixtures::TimeTextOf("");
    noTimes.endTime = fixtures::TimeTextOf("not a time");
    noTimes.sections = {{kT, kT + 1, 0, 0}};

    const struct {
        const char* name;
        fixtures::Bytes bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"bare.qrd",
         fixtures::BuildChunked(bare),
         {"start     unknown", "sections  0", "gaps      0", "timeline  no known times"}},
        {"nodesc.qrd",
         fixtures::BuildChunked(noDescriptions),
         // The frames carry audio, played as the default.
         {"video     none", "audio     PCM 16-bit 8000 Hz mono (not described: the default)"}},
        {"unfilled.qrd",
         fixtures::BuildChunked(unfilled),
         {"sections  3", "  1  2024-01-15 08:00:02 .. 2024-01-15 08:00:03  2s",
          "  2  unknown .. unknown  unknown", "  3  unknown .. unknown  unknown", "gaps      0"}},
        {"notimes.kt7",
         fixtures::BuildIndexed(noTimes),
         {"start     unknown", "end       unknown", "length    unknown", "video     none",
          "timeline  08:00:00 [" + std::string(60, '1') + "] 08:00:02"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cli_test::ToolResult r = RunTool({"info", "--timeline", Write(c.name, c.bytes)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        for (const std::string& line : c.lines) {
            // Searches for whole lines, not for parts of them, so text added to a line counts as a
            // missing line. The full output is printed on failure.
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
                << "missing: " << line << "\n"
                << r.out;
        }
    }
}

// Runs the same checks on both containers. Their records carry the same values; only the file
// offsets differ, and these come from the layout that each builder filled in.
TEST_F(EndToEndTest, FramesListsEveryRecordInFileOrder) {
    const std::vector<FrameRecord> frames = SmallFrames();
    fixtures::Layout chunked;
    fixtures::Layout indexed;
    const fixtures::Bytes chunkedBytes = SmallChunked(&chunked);
    const fixtures::Bytes indexedBytes = SmallIndexed(&indexed);
    // The elements of the braced list must all have one type, so each tuple holds a name, the
    // bytes and a layout in the same order.
    for (const auto& [name, bytes, layout] : {std::tuple{"small.qrd", chunkedBytes, chunked},
                                              std::tuple{"small.kt7", indexedBytes, indexed}}) {
        SCOPED_TRACE(name);
        const cli_test::ToolResult r = RunTool({"frames", "--json", Write(name, bytes)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        // One JSON object per line and frame, then one line with the totals. The assertion stops
        // the test here on a wrong count, since the loop below indexes the lines by frame.
        ASSERT_EQ(lines.size(), frames.size() + 1) << r.out;
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const auto row = nlohmann::json::parse(lines[i]);
            EXPECT_EQ(row["frame"], i + 1);
            EXPECT_EQ(row["offset"], layout.frameOffsets[i]);
            EXPECT_EQ(row["keyFrame"], frames[i].keyFrame == 1);
            EXPECT_EQ(row["timeSec"], frames[i].timeSec);
            EXPECT_EQ(row["timeMs"], frames[i].timeMs);
            EXPECT_EQ(row["videoLength"], frames[i].video.size());
            EXPECT_EQ(row["audioLength"], frames[i].audio.size());
            EXPECT_EQ(row["videoParam1"], frames[i].videoParam1);
            EXPECT_EQ(row["videoParam2"], frames[i].videoParam2);
            EXPECT_EQ(row["videoParam3"], 65535);
            EXPECT_EQ(row["sectionNo"], kSmallSections[i]);
        }
        // The totals follow from SmallFrames(): 6 records with video, 6 with audio, and 2 in the
        // gap between sections 2 and 3.
        const auto totals = nlohmann::json::parse(lines.back())["totals"];
        EXPECT_EQ(totals["frames"], 7);
        EXPECT_EQ(totals["videoFrames"], 6);
        EXPECT_EQ(totals["audioFrames"], 6);
        EXPECT_EQ(totals["outsideSections"], 2);
        EXPECT_EQ(totals["videoBytes"], 60 + 55 + 70 + 52 + 51 + 64);
        EXPECT_EQ(totals["audioBytes"], 8 * 5 + 16);
        // kT is a 32-bit number, and 1705305600 * 1000 does not fit into 32 bits. The LL suffix
        // makes the multiplication 64 bits wide.
        EXPECT_EQ(totals["firstMs"], kT * 1000LL);
        EXPECT_EQ(totals["lastMs"], (kT + 7) * 1000LL + 250);
    }
}

TEST_F(EndToEndTest, FramesAsTextEndWithTotals) {
    const cli_test::ToolResult r = RunTool({"frames", Write("small.qrd", SmallChunked())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // A heading, seven frames and the totals. With the heading at index 0, the index of a line
    // equals its frame number, so lines[4] is frame 4.
    ASSERT_EQ(lines.size(), 1 + 7 + 1) << r.out;
    // Frame 4 starts at byte 497: 224 bytes ahead of the records, three headers of 24, and 201
    // bytes of payload in frames 1 to 3. Its dash marks a frame that is no key frame, and -1 is
    // the first number given outside the sections.
    EXPECT_EQ(lines[4],
              "      4         497  2024-01-15 08:00:04.000    -       52      8      4     8 65535"
              "       -1");
    EXPECT_EQ(lines.back(),
              "total: 7 frames (6 with video, 6 with audio, 2 outside every section), video 352 "
              "bytes, audio 56 bytes, 7.250 s from first to last");
}

// A record that is cut short ends the listing without an error: the three whole records and their
// totals are printed, and the exit code stays 0. `check` is the command that calls such a file
// damaged.
TEST_F(EndToEndTest, FramesStopAtARecordCutShort) {
    fixtures::Layout layout;
    const fixtures::Bytes whole = SmallChunked(&layout);
    // Cut inside the fourth record's video payload.
    const std::string path =
        Write("cut.qrd", fixtures::Truncated(whole, layout.frameOffsets[3] + 24 + 10));
    const cli_test::ToolResult r = RunTool({"frames", "--json", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u + 1u) << r.out;
    EXPECT_EQ(nlohmann::json::parse(lines.back())["totals"]["frames"], 3);
}

// Extracts both streams for several start times. A start that falls between two frames takes the
// next one: 1.2 s begins with the frame at 1.5 s, index 1, and 4.5 s with the frame at 5 s, index
// 4.
TEST_F(EndToEndTest, ExtractWritesThePayloadsInOrder) {
    const std::string path = Write("small.qrd", SmallChunked());
    const std::vector<FrameRecord> frames = SmallFrames();
    // From the first frame at or after the time asked for, key frame or not.
    const struct {
        std::vector<std::string> from;
        size_t firstFrame;
    } cases[] = {{{}, 0},
                 {{"--from", "0"}, 0},
                 {{"--from", "1.2"}, 1},
                 {{"--from", "2"}, 2},
                 {{"--from", "3"}, 3},
                 {{"--from", "4.5"}, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.empty() ? "from the start" : c.from[1]);
        // The flag -y is needed from the second case on, because v.bin and a.bin of the case
        // before still exist.
        std::vector<std::string> args = {
            "extract", "-y", path, "--video", OutPath("v.bin"), "--audio", OutPath("a.bin")};
        args.insert(args.end(), c.from.begin(), c.from.end());
        const cli_test::ToolResult r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(Out() / "v.bin"), Concatenated(frames, c.firstFrame, true));
        EXPECT_EQ(ReadFile(Out() / "a.bin"), Concatenated(frames, c.firstFrame, false));
        EXPECT_EQ(r.out, "");
        // The count includes records that lack one of the streams: from 4.5 s it is 7 - 4 = 3
        // frames, although the last of them has no video. The message goes to standard error, and
        // rfind with position 0 tests that the text begins with it.
        EXPECT_EQ(
            r.err.rfind("wrote " + std::to_string(frames.size() - c.firstFrame) + " frames", 0), 0u)
            << r.err;
        // Nothing but the two outputs may remain, so a temporary file that was not renamed or
        // removed would show up here.
        std::vector<std::string> files = FilesIn(Out());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"a.bin", "v.bin"}));
    }
}

TEST_F(EndToEndTest, ARangeOfARecordingWithoutSectionsIsReadFromTheStart) {
    // The player seeks only where sections are; frames and extract read up to the range.
    fixtures::ChunkedRecording bare;
    bare.withFileInfo = false;
    bare.frames = SmallFrames();
    const std::string path = Write("bare.qrd", fixtures::BuildChunked(bare));
    const cli_test::ToolResult frames = RunTool({"frames", "--json", path, "--from", "3"});
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    std::vector<std::string> lines = Lines(frames.out);
    // The last line holds the totals and has no frame number.
    lines.pop_back();
    std::vector<long long> numbers;
    for (const std::string& line : lines) {
        numbers.push_back(nlohmann::json::parse(line)["frame"]);
    }
    // The first frame at or after 3 s is the one at 4 s. It keeps the number 4 that it has in the
    // whole recording; the numbers do not restart with the range.
    EXPECT_EQ(numbers, (std::vector<long long>{4, 5, 6, 7}));

    const cli_test::ToolResult r =
        RunTool({"extract", path, "--video", OutPath("v.bin"), "--from", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(Out() / "v.bin"), Concatenated(SmallFrames(), 3, true));
}

// The old file must survive until the new content is complete. The case with -y and a start at 9 s
// proves this: no frame lies that late, so the command fails, and v.bin still holds the old text
// even though replacing it was allowed.
TEST_F(EndToEndTest, AnExistingOutputIsReplacedOnlyWithYesAndOnlyWhenDone) {
    const std::string path = Write("small.qrd", SmallChunked());
    const std::string fresh = Concatenated(SmallFrames(), 0, true);
    const struct {
        const char* name;
        std::vector<std::string> flags;
        int exitCode;
        std::string message;
        std::string kept;  // the content of v.bin afterwards
    } cases[] = {
        {"no flag", {}, 1, "v.bin: exists; -y replaces it", "old"},
        {"-n", {"-n"}, 1, "v.bin: exists; -y replaces it", "old"},
        {"-y and a failure", {"-y", "--from", "9"}, 1, "no frame at or after", "old"},
        {"-y and -n", {"-y", "-n"}, 2, "excludes", "old"},
        {"--overwrite", {"--overwrite"}, 0, "wrote 7 frames", fresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the old content back for each case. The stream is a temporary object, so it is
        // flushed and closed at the end of this statement, before the tool starts.
        std::ofstream(Out() / "v.bin") << "old";
        std::vector<std::string> args = {"extract", path, "--video", OutPath("v.bin")};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const cli_test::ToolResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(Out() / "v.bin"), c.kept);
        // Also rules out that a temporary file stays next to v.bin, after a failure as well as
        // after a success.
        EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"v.bin"});
    }
}

// Reads a named pipe on a thread of its own. The reader's own write end
// keeps the pipe from ending before the tool has opened it; closing it lets
// the read end once the tool has closed its end, or has never opened it.
class PipeReader {
public:
    // The order of the two opens matters. On Linux, opening a pipe for reading and writing does
    // not wait, and with that write end in place the second open finds a writer and returns at
    // once. Opening for reading first would block the test before the tool has even started.
    explicit PipeReader(const std::filesystem::path& path)
        : m_keeper(open(path.c_str(), O_RDWR)),
          m_read(open(path.c_str(), O_RDONLY)),
          m_thread([this] {
              char buffer[4096];
              // read() returns 0 once no write end is left, which ends the loop; a failed read
              // returns -1 and ends it too.
              for (ssize_t n; (n = read(m_read, buffer, sizeof buffer)) > 0;) {
                  m_data.append(buffer, static_cast<size_t>(n));
              }
          }) {}

    // Call it exactly once, after the tool has ended. Closing m_keeper comes first, since the
    // thread would otherwise wait for the end of the pipe forever and join() would not return.
    // Only after the join is m_data complete and free to be read from this thread.
    std::string Finish() {
        close(m_keeper);
        m_thread.join();
        close(m_read);
        return m_data;
    }

private:
    int m_keeper;
    int m_read;
    std::string m_data;
    // Has to stay the last member. Members are initialised in the order of their declaration, and
    // the thread starts at once, using m_read and m_data.
    std::thread m_thread;
};

// An output that is a pipe or a link must be written where it is. Replacing it by a renamed
// temporary file would leave the pipe's reader without data and turn the link into a plain file.
// The checks therefore look at the kind of both entries as well as at the bytes, and the link's
// target lies outside out/.
TEST_F(EndToEndTest, ExtractWritesThroughPipesAndLinksInPlace) {
    const std::string path = Write("small.qrd", SmallChunked());
    const std::filesystem::path pipe = Out() / "video.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path real = m_dir.Path("audio.bin");
    std::filesystem::create_symlink(real, Out() / "audio.link");

    PipeReader reader(pipe);
    const cli_test::ToolResult r =
        RunTool({"extract", path, "--video", pipe.string(), "--audio", OutPath("audio.link")});
    // Finish() comes before the assertion on purpose. A failed ASSERT leaves the function, and
    // destroying a thread that has not been joined ends the whole test program.
    const std::string video = reader.Finish();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(video, Concatenated(SmallFrames(), 0, true));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(std::filesystem::is_symlink(Out() / "audio.link"));
    EXPECT_EQ(ReadFile(real), Concatenated(SmallFrames(), 0, false));
    std::vector<std::string> files = FilesIn(Out());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"audio.link", "video.pipe"}));
}

// One call of the tool that must fail. The marks in args are replaced by real paths just before
// the run, since the temporary directory is not known when the table is written.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@name" is a file of the test, "+name" one in out/
    int exitCode;
    std::string message;  // part of the one line on standard error
};

// Each failure must give a single line on standard error that starts with the program's name,
// nothing on standard output, and no file in out/. The files made first supply the different ways
// in which a recording cannot be used.
TEST_F(EndToEndTest, FailuresAreOneLineAndLeaveNoOutput) {
    fixtures::Layout layout;
    const fixtures::Bytes small = SmallChunked(&layout);
    Write("small.qrd", small);
    Write("clip.mp4", small);
    Write("noext", small);
    Write("empty.qrd", fixtures::Bytes());
    // The frame records of this indexed file begin at byte 99, so 70 bytes end before the first of
    // them.
    Write("short.kt7", fixtures::Truncated(SmallIndexed(), 70));
    // The header ends before the list of frames begins.
    Write("header.qrd", fixtures::Truncated(small, layout.framesStart - 12));
    fixtures::ChunkedRecording bare;
    bare.withFileInfo = false;
    bare.frames = SmallFrames();
    Write("bare.qrd", fixtures::BuildChunked(bare));
    std::filesystem::create_directories(m_dir.Path("dir.qrd"));
    fixtures::ChunkedRecording noKey;
    noKey.sections = SmallSections();
    noKey.frames = SmallFrames();
    // The times and payloads stay as they are; only the key flags go. That leaves `snapshot`
    // without a frame from which a picture could start.
    for (FrameRecord& f : noKey.frames) {
        f.keyFrame = 0;
    }
    Write("nokey.qrd", fixtures::BuildChunked(noKey));

    // Exit code 2 stands for a command line that cannot be accepted, 1 for a command that was
    // understood but failed on its files or range. The start at 7.3 s gives 1, as the last frame
    // is at 7.25 s. In the last case the video output could be made but the audio one could not,
    // and the video file must not remain either. The negative start is written with = so that -1
    // is part of the same argument.
    const std::vector<ErrorCase> cases = {
        {"no command", {}, 2, "(see --help)"},
        {"unknown command", {"show", "@small.qrd"}, 2, "(see --help)"},
        {"no file", {"info"}, 2, "files is required"},
        {"unknown option", {"info", "@small.qrd", "--fast"}, 2, "--fast"},
        {"other type",
         {"info", "@clip.mp4"},
         1,
         "clip.mp4: unsupported file type '.mp4': expected .qrd or .kt7"},
        {"no extension",
         {"frames", "@noext"},
         1,
         "noext: unsupported file type (no extension): expected .qrd or .kt7"},
        {"missing",
         {"info", "@missing.qrd"},
         1,
         "missing.qrd: cannot open recording: no such file"},
        {"directory", {"info", "@dir.qrd"}, 1, "dir.qrd: cannot open recording: it is a directory"},
        {"empty",
         {"frames", "@empty.qrd"},
         1,
         "empty.qrd: cannot open recording: the file is empty"},
        {"short indexed",
         {"play", "@short.kt7"},
         1,
         "short.kt7: cannot open recording: not a valid indexed recording or unreadable"},
        {"header cut",
         {"info", "@header.qrd"},
         1,
         "header.qrd: cannot open recording: not a valid chunked recording or unreadable"},
        {"volume", {"play", "@small.qrd", "--volume", "101"}, 2, "--volume"},
        {"unknown command",
         {"inf", "@small.qrd"},
         2,
         "localplayer: unknown command 'inf': did you mean 'info'? (see --help)"},
        {"unknown command after an option's value",
         {"--tz", "UTC", "exprot", "@small.qrd"},
         2,
         "unknown command 'exprot': did you mean 'export'?"},
        {"a file for a command", {"@small.qrd"}, 2, "the commands are info, check, frames"},
        {"speed beyond 16",
         {"play", "@small.qrd", "--speed", "32"},
         2,
         "--speed: must be a factor from 0.0625 to 16 that is a power of two"},
        {"speed not a power of two", {"play", "@small.qrd", "--speed", "3"}, 2, "power of two"},
        {"speed below 1/16", {"play", "@small.qrd", "--speed", "1/32"}, 2, "power of two"},
        {"speed word", {"play", "@small.qrd", "--speed", "fast"}, 2, "--speed"},
        {"negative start", {"play", "@small.qrd", "--from=-1"}, 2, "--from: '-1' is not a time"},
        {"past the last frame",
         {"play", "@small.qrd", "--from", "7.3"},
         1,
         "small.qrd: no frame at or after 2024-01-15 08:00:07.300: the frames span "
         "2024-01-15 08:00:00.000 .. 08:00:07.250"},
        {"no output named",
         {"extract", "@small.qrd"},
         2,
         "give --video FILE, --audio FILE or both"},
        {"same outputs",
         {"extract", "@small.qrd", "--video", "+x", "--audio", "+x"},
         2,
         "--video and --audio name the same file"},
        {"over the recording",
         {"extract", "@small.qrd", "--video", "@small.qrd"},
         2,
         "an output file would replace the recording"},
        {"extract from a bad recording",
         {"extract", "@header.qrd", "--video", "+v"},
         1,
         "not a valid chunked recording"},
        {"extract past the last frame",
         {"extract", "@small.qrd", "--video", "+v", "--audio", "+a", "--from", "8"},
         1,
         "no frame at or after 2024-01-15 08:00:08.000"},
        {"snapshot without a key frame",
         {"snapshot", "@nokey.qrd", "--at", "0", "-o", "+p.bmp"},
         1,
         "nokey.qrd: no picture: the recording has no key frame"},
        {"snapshot of a bad recording",
         {"snapshot", "@header.qrd", "--every", "1", "--format", "bmp", "-o", "+pictures"},
         1,
         "not a valid chunked recording"},
        {"snapshot over the recording",
         {"snapshot", "@small.qrd", "--at", "0", "-o", "@small.qrd", "-y"},
         2,
         "an output file would replace the recording"},
        {"audio output cannot be made",
         {"extract", "@small.qrd", "--video", "+v", "--audio", "+none/a"},
         1,
         "cannot create output file: No such file or directory"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            // Any other argument is passed on unchanged. The first character is looked at
            // directly, so an argument in the table needs at least one character.
            args.push_back(a[0] == '@'   ? m_dir.Path(a.substr(1)).string()
                           : a[0] == '+' ? OutPath(a.substr(1).c_str())
                                         : a);
        }
        const cli_test::ToolResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = Lines(r.err);
        // This has to be an ASSERT, as lines[0] is read next and would not exist if the tool had
        // printed nothing.
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("localplayer: ", 0), 0u) << r.err;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{});
    }
}

// Asking for help is a success: the text goes to standard output, standard error stays empty, and
// the exit code is 0. The mentions are parts that must occur somewhere, so help texts can be
// reworded around them.
TEST_F(EndToEndTest, EveryCommandHasHelp) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } cases[] = {
        {{"--help"}, {"info", "frames", "play", "extract", "snapshot"}},
        {{"info", "--help"}, {"--json", "--timeline"}},
        {{"frames", "--help"}, {"--json"}},
        {{"play", "--help"}, {"--speed", "--from", "--volume", "--no-window"}},
        {{"extract", "--help"}, {"--video", "--audio", "--from"}},
        {{"snapshot", "--help"}, {"--at", "--every", "--sheet", "-o,--output", "-y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const cli_test::ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
        for (const std::string& m : c.mentions) {
            EXPECT_NE(r.out.find(m), std::string::npos) << m << "\n" << r.out;
        }
    }
}

// The examples must close the help text, since each line after the heading is taken for one of
// them. Added text below them, or an example that starts with another command, fails the test.
TEST_F(EndToEndTest, EveryCommandsHelpGivesTheGlobalOptionsAndEndsWithExamples) {
    for (const char* command :
         {"info", "check", "frames", "play", "extract", "export", "snapshot"}) {
        SCOPED_TRACE(command);
        const cli_test::ToolResult r = RunTool({command, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        for (const char* global :
             {"Options of every command:", "-q,--quiet", "-v,--verbose", "--tz TEXT", "--utc"}) {
            EXPECT_NE(r.out.find(global), std::string::npos) << global << "\n" << r.out;
        }
        const std::vector<std::string> lines = Lines(r.out);
        const auto examples = std::find(lines.begin(), lines.end(), "Examples:");
        ASSERT_NE(examples, lines.end()) << r.out;
        // The number of lines after the heading: with the heading at index 10 of 13 lines, 13 - 10
        // - 1 = 2 examples.
        const auto count = lines.end() - examples - 1;
        EXPECT_TRUE(count == 2 || count == 3) << r.out;
        for (auto line = examples + 1; line != lines.end(); ++line) {
            EXPECT_EQ(line->rfind(std::string("  localplayer ") + command + " ", 0), 0u) << *line;
        }
    }
}

// The option has the same name but not the same meaning: `export` goes back to a key frame, the
// frame commands take the next frame of either kind, and in `snapshot` the option applies to
// --every and --sheet. The spacing is part of the expected text, so a changed column width fails
// here as well.
TEST_F(EndToEndTest, EveryCommandsHelpSaysWhereItsFromStarts) {
    struct Case {
        const char* command;
        const char* from;
    };
    const std::vector<Case> cases = {
        {"frames", "--from TEXT                 Start at the first frame at or after this time"},
        {"extract", "--from TEXT                 Start at the first frame at or after this time"},
        {"play", "--from TEXT                 Start at the first frame at or after this time"},
        {"export",
         "--from TEXT                 Start at the last key frame at or before this time"},
        {"snapshot", "--from TEXT                 Start --every or --sheet at this time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const cli_test::ToolResult r = RunTool({c.command, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find(c.from), std::string::npos) << r.out;
    }
}

// Two ways for standard output to fail, told apart by the exit code. A full device is an error
// that must be reported; a reader that went away, as when output is piped into a command that
// stops early, must end the tool without a message.
TEST_F(EndToEndTest, AFailedWriteIsAnErrorAndAVanishedReaderEndsQuietly) {
    const std::string path = Write("small.qrd", SmallChunked());
    const std::vector<std::vector<std::string>> commands = {
        {"info", path},  {"info", "--json", path},          {"frames", path},
        {"check", path}, {"extract", path, "--video", "-"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        cli_test::Streams full;
        // Linux fails each write to this device with ENOSPC, which is the message looked for
        // below. The output is short and may sit in a buffer until the end, so the tool has to
        // notice a failed flush too.
        full.outPath = "/dev/full";
        const cli_test::ToolResult r = RunTool(args, {"TZ=UTC"}, full);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;

        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // With the read end closed before the tool starts, its first write to the pipe finds no
        // reader.
        close(ends[0]);
        cli_test::Streams gone;
        gone.outFd = ends[1];
        const cli_test::ToolResult quiet = RunTool(args, {"TZ=UTC"}, gone);
        close(ends[1]);
        // 141 is 128 + 13, the code a shell reports for a program ended by SIGPIPE.
        EXPECT_EQ(quiet.exitCode, 141);
        EXPECT_EQ(quiet.err, "");
    }
    EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{});
}

// With a dash as output, standard output carries the payload and nothing else, so the summary has
// to go to standard error. The other stream is written to a file in the same run, which shows that
// the two do not mix.
TEST_F(EndToEndTest, ADashStreamsThePayloadsToStandardOutput) {
    const std::string path = Write("small.qrd", SmallChunked());
    for (const auto& [stream, audio, expected] :
         {std::tuple{"--video", std::string("+a.bin"), Concatenated(SmallFrames(), 0, true)},
          std::tuple{"--audio", std::string("+v.bin"), Concatenated(SmallFrames(), 0, false)}}) {
        SCOPED_TRACE(stream);
        const bool videoOut = std::string(stream) == "--video";
        // The name is cut off behind its plus sign: "+a.bin" becomes a.bin in out/. It names the
        // file for the stream that does not go to standard output.
        const std::string other = OutPath(audio.substr(1).c_str());
        const cli_test::ToolResult r =
            RunTool({"extract", "-y", path, videoOut ? "--video" : "--audio", "-",
                     videoOut ? "--audio" : "--video", other});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        EXPECT_NE(r.err.find("to standard output"), std::string::npos) << r.err;
    }
}

// Opening a pipe for writing waits until someone reads it. Nobody does here, so the tool stands
// still with the video file already begun, and each signal reaches it at a known point. It must
// then remove its temporary file and leave the pipe alone.
TEST_F(EndToEndTest, SignalsWhileWaitingForAReaderLeaveNoPartialFile) {
    const std::string path = Write("small.qrd", SmallChunked());
    const std::filesystem::path pipe = Out() / "audio.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        // The exit codes are 128 plus the signal number: 2 gives 130, 15 gives 143 and 1 gives
        // 129.
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // The video file is made first; the open of the pipe then waits.
        cli_test::RunningTool tool(
            {"extract", path, "--video", OutPath("v.bin"), "--audio", pipe.string()}, {"TZ=UTC"});
        // Waits until the unfinished video file exists. A signal sent earlier could end the tool
        // before there is anything to clean up, and the test would pass without showing anything.
        ASSERT_FALSE(cli_test::WaitForTemporary(Out()).empty());
        tool.Signal(c.signal);
        const cli_test::ToolResult r = tool.Finish(std::chrono::seconds(60));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"audio.pipe"});
    }
}

// Copies damaged as real files are: cut off, renamed, from another zone.
TEST_F(EndToEndTest, CheckAndInfoNameWhatIsWrong) {
    fixtures::Layout layout;
    const fixtures::Bytes small = SmallChunked(&layout);
    // The header says 13:00 while the sections and frames stay at 08:00 UTC, a difference of 5 h.
    fixtures::ChunkedRecording otherZone;
    otherZone.startTime = fixtures::TimeText(2024, 1, 15, 13, 0, 0);
    otherZone.endTime = fixtures::TimeText(2024, 1, 15, 13, 0, 10);
    otherZone.sections = SmallSections();
    otherZone.frames = SmallFrames();
    otherZone.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    fixtures::ChunkedRecording backwards = otherZone;
    backwards.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    backwards.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 10);
    // Only the seconds change places, the milliseconds stay. Frame 2 moves to 2.5 s and frame 3 to
    // 1.0 s, so the times run 0, 2.5, 1, 4 and go back exactly once.
    std::swap(backwards.frames[1].timeSec, backwards.frames[2].timeSec);
    // 24 bytes of header and 10 of the 52 video bytes: the fourth record starts at 497, so the
    // file ends at byte 531. Frame 3 at 2 s is then the last whole record, 8 s before the
    // announced end.
    const size_t cut = layout.frameOffsets[3] + 24 + 10;
    fixtures::ChunkedRecording reversed = backwards;
    // The copy was taken after the frames of `backwards` had been changed, so the same swap puts
    // them in order again. What remains wrong is the order of the sections alone.
    std::swap(reversed.frames[1].timeSec, reversed.frames[2].timeSec);
    std::reverse(reversed.sections.begin(), reversed.sections.end());
    fixtures::IndexedRecording misplaced;
    misplaced.sections = SmallSections();
    misplaced.frames = SmallFrames();
    // Section 1 gets the offset 57 + 3 * 14 = 99, where the first record starts, and is not
    // complained about. Section 2 points into the header at 7. Section 3 points 3 bytes behind the
    // start of the sixth record, whose distance from the first is taken from the chunked layout,
    // as the records have the same size in both formats.
    misplaced.sections[1].fileOffset = 7;
    misplaced.sections[2].fileOffset =
        static_cast<int32_t>(layout.frameOffsets[5] - layout.framesStart + 57 + 3 * 14 + 3);
    misplaced.sections[0].fileOffset = 57 + 3 * 14;

    // What each command must say about one file. An empty infoWarns means that `info` has to stay
    // silent on standard error, and its JSON must then list no warnings.
    const struct {
        const char* name;
        fixtures::Bytes bytes;
        int checkExit;
        std::string checkSays;
        int infoExit;
        std::string infoWarns;  // on standard error
    } cases[] = {
        {"small.qrd", small, 0, "result      sound", 0, ""},
        {"cut.qrd", fixtures::Truncated(small, cut), 1,
         "damaged: cut off at byte " + std::to_string(layout.frameOffsets[3]) + " of " +
             std::to_string(cut) + ": the last whole record is frame 3 at 2024-01-15 08:00:02.000",
         0, "warning: the frames end 8s before the announced end"},
        {"tiny.kt7", fixtures::Truncated(SmallIndexed(), 100), 1, "damaged: no whole frame record",
         0, "warning: the last frame record is cut off"},
        {"renamed.kt7", small, 1, "probably a .qrd file renamed to .kt7", 1,
         "probably a .qrd file renamed to .kt7"},
        {"renamed.qrd", SmallIndexed(), 1, "does not start with \"IQRD\"", 1,
         "does not start with \"IQRD\""},
        {"zone.qrd", fixtures::BuildChunked(otherZone), 0,
         "note        the header's times are 5 h later than the sections'", 0,
         "warning: the header's times are 5 h later than the sections'"},
        {"backwards.qrd", fixtures::BuildChunked(backwards), 1, "damaged: 1 time jump(s) backwards",
         0, ""},
        {"reversed.qrd", fixtures::BuildChunked(reversed), 1,
         "damaged: sections out of time order: section 2 starts before section 1", 0, ""},
        {"overwritten.qrd", fixtures::Overwritten(small, layout.frameOffsets[3], 24), 1,
         "result      damaged: bytes " + std::to_string(layout.frameOffsets[3]) + " to " +
             std::to_string(layout.frameOffsets[4]) +
             " hold no sound record; the records go on after them",
         0, ""},
        {"misplaced.kt7", fixtures::BuildIndexed(misplaced), 1,
         "result      damaged: section 2's offset 7 is not the start of a record\n"
         "result      damaged: section 3's offset " +
             std::to_string(layout.frameOffsets[5] - layout.framesStart + 57 + 3 * 14 + 3) +
             " is not the start of a record",
         0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        const cli_test::ToolResult check = RunTool({"check", path});
        EXPECT_EQ(check.exitCode, c.checkExit) << check.err;
        // The verdict may be on either stream, depending on whether the file could be opened, so
        // both are searched together.
        EXPECT_NE((check.out + check.err).find(c.checkSays), std::string::npos)
            << check.out << check.err;
        const cli_test::ToolResult json = RunTool({"check", "--json", path});
        // The JSON verdict must match the exit code, also for a file that cannot be opened, where
        // JSON is still printed.
        EXPECT_EQ(nlohmann::json::parse(json.out)["sound"], c.checkExit == 0) << json.out;

        const cli_test::ToolResult info = RunTool({"info", path});
        EXPECT_EQ(info.exitCode, c.infoExit) << info.err;
        EXPECT_EQ(info.err.empty(), c.infoWarns.empty()) << info.err;
        EXPECT_NE(info.err.find(c.infoWarns), std::string::npos) << info.err;
        // Where `info` fails there is no description whose warnings could be looked at.
        if (c.infoExit == 0) {
            const auto infoJson = nlohmann::json::parse(RunTool({"info", "--json", path}).out);
            EXPECT_EQ(infoJson["warnings"].empty(), c.infoWarns.empty()) << infoJson.dump();
        }
    }
}

// One file that fails must not keep the others from being reported. The missing file stands in the
// middle, so the report on the cut one shows that the tool went on after the failure.
TEST_F(EndToEndTest, ManyFilesGetOneReportEachAndOneBadOneFails) {
    const std::string good = Write("small.qrd", SmallChunked());
    const std::string bad = Write("cut.kt7", fixtures::Truncated(SmallIndexed(), 100));
    const std::string missing = m_dir.Path("missing.qrd").string();
    for (const char* command : {"info", "check"}) {
        SCOPED_TRACE(command);
        const cli_test::ToolResult text = RunTool({command, good, missing, bad});
        EXPECT_EQ(text.exitCode, 1);
        const std::vector<std::string> lines = Lines(text.out);
        // Two reports for three files: in the text form the missing file gets a message on
        // standard error in place of a report.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("file ", 0) == 0; }),
                  2)
            << text.out;
        EXPECT_NE(text.err.find("missing.qrd: cannot open recording: no such file"),
                  std::string::npos)
            << text.err;

        const cli_test::ToolResult json = RunTool({command, "--json", good, missing, bad});
        EXPECT_EQ(json.exitCode, 1);
        const auto reports = nlohmann::json::parse(json.out);
        // In JSON the missing file does take a place in the list, so the reports line up with the
        // arguments.
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0]["file"], good);
        EXPECT_EQ(reports[1]["file"], missing);
        EXPECT_EQ(reports[2]["file"], bad);

        // Alone, a file that does not open is its error object all the same.
        const cli_test::ToolResult alone = RunTool({command, "--json", missing});
        EXPECT_EQ(alone.exitCode, 1);
        // A single file gives the object itself, not a list with one entry, which is why the
        // report is read without an index.
        const auto report = nlohmann::json::parse(alone.out);
        EXPECT_EQ(report["file"], missing);
        EXPECT_NE(report.dump().find("no such file"), std::string::npos) << report;
    }
}

// The start of a range is included and its end is not: `--to 1.5` leaves out the frame at 1.5 s,
// `--to 1.501` takes it in, and `--from 2 -t 3` covers 2 s up to but not including 5 s.
TEST_F(EndToEndTest, TimesInEveryAcceptedForm) {
    const std::string path = Write("small.qrd", SmallChunked());
    // Frame times from the start: 0, 1.5, 2, 4, 5, 6, 7.25 s; key frames at 0, 2 and 6.
    const struct {
        std::vector<std::string> range;
        int exitCode;
        std::vector<int> frames;  // timeSec - kT of each listed frame
        std::string error;
    } cases[] = {
        {{"--from", "2"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--from", "0:02"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--from", "00:00:02.000"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--from", "2024-01-15 08:00:02"}, 0, {2, 4, 5, 6, 7}, ""},
        // The first frame at or after 3 s, not the next key frame.
        {{"--from", "2024-01-15T08:00:03"}, 0, {4, 5, 6, 7}, ""},
        {{"--to", "1.5"}, 0, {0}, ""},
        {{"--to", "1.501"}, 0, {0, 1}, ""},
        {{"--from", "2", "-t", "3"}, 0, {2, 4}, ""},
        {{"--to", "2024-01-15 08:00:05"}, 0, {0, 1, 2, 4}, ""},
        {{"--from", "00:61"}, 2, {}, "--from: '00:61' is not a time: use seconds"},
        {{"-t", "2024-01-15 08:00:05"}, 2, {}, "-t: '2024-01-15 08:00:05' is not a time"},
        {{"--from", "5", "--to", "4"}, 2, {}, "must lie after the start"},
        {{"--to", "5", "-t", "1"}, 2, {}, "--to and -t"},
        {{"--from", "2024-01-15 09:00:00"}, 1, {}, "lies outside the recording"},
        {{"--from", "2s"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--from", "2000ms"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--from", "0.1m"}, 0, {6, 7}, ""},
        {{"--to", "1.5000001"}, 0, {0, 1}, ""},
        {{"--from", "2", "-t", "3s"}, 0, {2, 4}, ""},
        {{"--from", "2024-01-15T08:00:02Z"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--from", "2024-01-15T08:00:02+00:00"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--from", "2024-01-15T09:00:02+0100"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--from", "@08:00:02"}, 0, {2, 4, 5, 6, 7}, ""},
        {{"--to", "@08:00:05.000001"}, 0, {0, 1, 2, 4, 5}, ""},
        {{"--from", "@09:00:00"}, 1, {}, "lies outside the recording (2024-01-15 08:00:00.000 .. "},
        {{"--from", "2024-01-15T08:00:02+01:00"}, 1, {}, "lies outside the recording"},
        {{"--from", "5sec"}, 2, {}, "--from: '5sec' is not a time"},
        {{"--from", "@8:00:02"}, 2, {}, "--from: '@8:00:02' is not a time"},
        {{"-t", "@08:00:05"}, 2, {}, "-t: '@08:00:05' is not a time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range[0] + " " + c.range[1]);
        std::vector<std::string> args = {"frames", "--json", path};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const cli_test::ToolResult r = RunTool(args);
        ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
        // A refused range is done after the check of its message, as there are no frame lines to
        // parse.
        if (c.exitCode != 0) {
            EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
            continue;
        }
        std::vector<std::string> lines = Lines(r.out);
        lines.pop_back();  // the totals
        std::vector<int> seconds;
        for (const std::string& line : lines) {
            seconds.push_back(nlohmann::json::parse(line)["timeSec"].get<int>() - kT);
        }
        EXPECT_EQ(seconds, c.frames) << r.out;
    }
}

// The zone affects the two kinds of time in opposite ways. The header text stays 08:00:00 and its
// Unix time moves; a section keeps its Unix time and its local text moves. EST5EDT is 5 h behind
// UTC in January, so the header becomes kT + 18000 and the first section shows 03:00:00. The two
// then disagree, which brings the warning.
TEST_F(EndToEndTest, TimeZonesShowAndReadTimes) {
    // The header says 08:00:00; the sections are Unix times.
    const std::string path = Write("small.qrd", SmallChunked());
    const struct {
        std::string environment;
        std::vector<std::string> flags;
        long long start;  // as the header is read
        std::string startIso;
        std::string sectionLocal;
        bool warns;
    } cases[] = {
        {"TZ=UTC", {}, kT, "2024-01-15T08:00:00+00:00", "2024-01-15 08:00:00", false},
        {"TZ=UTC",
         {"--tz", "EST5EDT"},
         kT + 5 * 3600,
         "2024-01-15T08:00:00-05:00",
         "2024-01-15 03:00:00",
         true},
        {"TZ=EST5EDT", {"--utc"}, kT, "2024-01-15T08:00:00+00:00", "2024-01-15 08:00:00", false},
        {"TZ=EST5EDT", {}, kT + 5 * 3600, "2024-01-15T08:00:00-05:00", "2024-01-15 03:00:00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment + (c.flags.empty() ? "" : " " + c.flags[0]));
        // The options stand ahead of the command here. The last two cases show where the zone
        // comes from: the environment decides unless an option such as --utc overrides it.
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"info", "--json", path});
        const cli_test::ToolResult r = RunTool(args, {c.environment});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto info = nlohmann::json::parse(r.out);
        EXPECT_EQ(info["start"]["unix"], c.start);
        EXPECT_EQ(info["start"]["iso"], c.startIso);
        EXPECT_EQ(info["sections"][0]["start"]["local"], c.sectionLocal);
        EXPECT_EQ(info["warnings"].empty(), !c.warns) << r.err;
    }
    const cli_test::ToolResult unknown = RunTool({"--tz", "Mars/Olympus", "info", path});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown time zone 'Mars/Olympus'"), std::string::npos);
}

// The extension selects the format whatever its letter case, and the format is reported in lower
// case all the same.
TEST_F(EndToEndTest, ExtensionsInAnyLetterCaseOpen) {
    for (const auto& [name, bytes, format] : {std::tuple{"SMALL.QRD", SmallChunked(), "qrd"},
                                              std::tuple{"small.Kt7", SmallIndexed(), "kt7"},
                                              std::tuple{"SMALL.KT7", SmallIndexed(), "kt7"}}) {
        SCOPED_TRACE(name);
        const std::string path = Write(name, bytes);
        const cli_test::ToolResult r = RunTool({"info", "--json", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto info = nlohmann::json::parse(r.out);
        EXPECT_EQ(info["format"], format);
        EXPECT_EQ(info["sections"].size(), 3u);
        EXPECT_EQ(info["frames"], 7);
        std::filesystem::remove(path);
    }
}

TEST_F(EndToEndTest, AnUnreadableRecordingSaysPermissionDenied) {
    // The superuser may read a file without any permission bits, so the failure cannot be brought
    // about and the test is skipped.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const std::string path = Write("locked.qrd", SmallChunked());
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const cli_test::ToolResult r = RunTool({"info", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("locked.qrd: cannot open recording: permission denied"), std::string::npos)
        << r.err;
}

// `play --from` reads the records up to the range's start, their headers
// alone, and no more of the rest than it plays: a fraction of a long
// recording, where a walk of every record before playback read all of it.
// The records lie more than a page apart, so that the reads jump from header
// to header rather than read through. The frames are named by their numbers
// in the recording.
TEST_F(EndToEndTest, PlayFromLateInALongRecordingReadsLittleOfIt) {
    constexpr int kFrames = 20000;  // 100 MB, 13:20 at 25 frames a second
    fixtures::ChunkedRecording r;
    r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    r.endTime = fixtures::TimeText(2024, 1, 15, 8, 13, 20);
    r.sections = {{kT, kT + kFrames / 25, 0, 0}};
    for (int i = 0; i < kFrames; ++i) {
        // 25 frames a second are 40 ms apart, and each second begins with a key frame. Index 18000
        // is therefore second 720, or 12:00, with 0 ms, and it is frame 18001 in the tool's count.
        // The seed wraps every 256 frames, which does no harm as the payloads are not compared.
        r.frames.push_back(Frame(kT + i / 25, static_cast<uint16_t>(i % 25 * 40), 5000, 0,
                                 i % 25 == 0 ? 1 : 0, static_cast<uint8_t>(i)));
    }
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    const std::string path = Write("long.qrd", fixtures::BuildChunked(r));
    // The cache directory is set to a place inside the test's own directory, so the run neither
    // uses nor changes the user's cache.
    const cli_test::ToolResult played =
        RunTool({"play", "--no-window", "--speed", "max", "--from", "12:00", "-t", "2", path},
                {"TZ=UTC", "XDG_CACHE_HOME=" + m_dir.Path("cache").string()});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const std::vector<std::string> lines = Lines(played.err);
    ASSERT_EQ(lines.size(), 3U) << played.err;
    EXPECT_NE(lines[0].find("frame 18001 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("frame 18026 "), std::string::npos) << lines[1];
    // 2 s at 25 frames a second are 50 frames, 18001 to 18050. The last has index 18049: second
    // 721 and 24 * 40 = 960 ms, which is 08:12:01.960.
    EXPECT_EQ(lines[2], "end: 50 frames played, the last frame 18050 at 2024-01-15 08:12:01.960");
    // A count of 0 would satisfy the upper limit below without saying anything, so it has to be
    // ruled out first.
    ASSERT_GT(played.bytesRead, 0);
    EXPECT_LT(played.bytesRead, static_cast<long long>(std::filesystem::file_size(path) / 4));
}

TEST_F(EndToEndTest, VersionQuietAndVerbose) {
    // The fourth record starts at byte 497, so 500 bytes keep three whole records and 3 bytes of
    // the next header. That is enough to play, and it gives `info` something to warn about, which
    // is the message that -q has to silence.
    const std::string path = Write("cut.qrd", fixtures::Truncated(SmallChunked(), 500));
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // the start of standard output
        bool errEmpty;
    } cases[] = {
        {{"--version"}, 0, "localplayer 1.", true},
        {{"info", path}, 0, "file ", false},
        {{"-q", "info", path}, 0, "file ", true},
        {{"info", path, "--quiet"}, 0, "file ", true},
        {{"-q", "play", "--speed", "max", path}, 0, "", true},
        {{"-v", "play", "--speed", "max", path}, 0, "", false},
    };
    // The quiet option is tried both ahead of the command and after the file, under its short and
    // its long name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const cli_test::ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        EXPECT_EQ(r.err.empty(), c.errEmpty) << r.err;
    }
}

}  // namespace

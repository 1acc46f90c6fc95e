// `localplayer snapshot` on the sample recording, whose pictures show their
// own time: each picture written is held against FFmpeg's own decoding of
// the frame it should be, and against its neighbours, so that a picture one
// frame off fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DamagedCopy.h"
#include "RecordingWriter.h"
#include "ReferencePicture.h"
#include "ToolRunner.h"

namespace {

using cli_test::ListedFrame;
using cli_test::RunTool;
using test_support::RgbImage;

// The decoder library and FFmpeg convert the colours alike but may round
// differently; a neighbouring frame of the moving picture scores far lower.
constexpr double kSamePicture = 35;

std::string Sample() { return std::string(LOCALPLAYER_SAMPLES) + "/sample.qrd"; }

// Expected messages and file names hold clock times such as 08:00:00, so the tool runs in UTC
// whatever zone the machine is set to.
cli_test::ToolResult RunUtc(const std::vector<std::string>& args) {
    return RunTool(args, {"TZ=UTC"});
}

// The first record with video at or after `ms` after the first frame.
std::size_t FrameAt(const std::vector<ListedFrame>& frames, long long ms) {
    // The index counts all records, with or without video, because it is used to address the same
    // listing again. On the sample, 45000 lies in the gap and gives the frame at 55 s.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].videoLength > 0 && frames[i].timeMs >= frames[0].timeMs + ms) {
            return i;
        }
    }
    // Callers use the result as an index without checking it, so `ms` must not lie after the last
    // video frame.
    return frames.size();
}

// GoogleTest makes a new fixture object for each test, so every test writes into a directory of
// its own, while the listing of the sample's records is made once and shared.
class SnapshotTest : public ::testing::Test {
protected:
    // The listing is taken from the intact sample but also addresses records in the damaged
    // copies. Damage must therefore change bytes in place and leave every record at its offset.
    static void SetUpTestSuite() { s_frames = cli_test::ListFrames(Sample()); }

    std::string Out(const std::string& name) const { return m_dir.Path(name).string(); }

    // The picture in `file` is that of frame `index` and of neither neighbour.
    void ExpectFrame(const RgbImage& picture, std::size_t index, const std::string& what) {
        // The reference is decoded straight from the recording at the listed record, so it does
        // not depend on how the tool seeks to a time.
        const RgbImage expected = cli_test::DecodeFrame(Sample(), s_frames, index);
        // A failed ASSERT returns from this helper alone; the test that called it goes on with its
        // next case.
        ASSERT_EQ(picture.Width(), expected.Width()) << what;
        ASSERT_EQ(picture.Height(), expected.Height()) << what;
        const double same = picture.Psnr(expected);
        EXPECT_GE(same, kSamePicture) << what;
        // For index 0 the subtraction wraps to the largest size_t, and the bounds check below
        // drops it just as it drops the place after the last record.
        for (const std::size_t other : {index - 1, index + 1}) {
            if (other < s_frames.size()) {
                // Being close to the expected frame is not enough: the match must beat each
                // neighbour by more than 3 dB, which is about half the squared error.
                EXPECT_GT(same, picture.Psnr(cli_test::DecodeFrame(Sample(), s_frames, other)) + 3)
                    << what << ": as close to frame " << other;
            }
        }
    }

    // Damaged copies of the sample: a key frame that does not decode (that
    // of 08:00:02), P-frames garbled from 08:00:00.360 to the next key frame,
    // and every key frame undecodable.
    std::string KeyFrameUndecodable() {
        // Record 50 at 40 ms a frame is the key frame at 2 s. Frames 51 to 74 build on it, so the
        // damage costs the whole second up to record 75.
        return Damaged("key.qrd",
                       fixtures::Overwritten(cli_test::ReadRecording(Sample()),
                                             cli_test::PayloadAt(s_frames, 50, 40), 2000));
    }
    std::string PFramesGarbled() {
        // Record 9 lies at 9 * 40 = 360 ms. Hitting the middle of its payload leaves a frame that
        // FFmpeg can still conceal, and the error carries on through record 24 until the key frame
        // at record 25.
        const auto middle = static_cast<std::size_t>(s_frames[9].videoLength / 2);
        return Damaged("garbled.qrd",
                       fixtures::Flipped(cli_test::ReadRecording(Sample()),
                                         cli_test::PayloadAt(s_frames, 9, middle), 16));
    }
    std::string NothingDecodes() {
        // Each round damages the result of the one before, so the marks add up in one copy. The
        // P-frames stay as they were, but have no key frame left to build on.
        fixtures::Bytes bytes = cli_test::ReadRecording(Sample());
        for (std::size_t i = 0; i < s_frames.size(); ++i) {
            if (s_frames[i].keyFrame) {
                bytes = fixtures::Overwritten(bytes, cli_test::PayloadAt(s_frames, i, 40), 2000);
            }
        }
        return Damaged("nothing.qrd", bytes);
    }

    // The copy goes into the test's own directory, so the shared sample stays unchanged for the
    // other tests.
    std::string Damaged(const std::string& name, const fixtures::Bytes& bytes) {
        const std::string path = Out(name);
        fixtures::WriteFile(path, bytes);
        return path;
    }

    // `picture` is FFmpeg's decoding of frame `index` of the damaged copy,
    // concealed or not, and of neither neighbour.
    static void ExpectDecoded(const RgbImage& picture, const std::string& recording,
                              std::size_t index, const std::string& what) {
        // The reference comes from the damaged copy itself, so a concealed picture is held against
        // FFmpeg's concealment and not against the intact frame. This call stands outside the try
        // block below: if the asked frame gives no picture, the exception fails the test.
        const RgbImage expected = cli_test::DecodeFrame(recording, s_frames, index);
        ASSERT_EQ(picture.Width(), expected.Width()) << what;
        const double same = picture.Psnr(expected);
        EXPECT_GE(same, kSamePicture) << what;
        for (const std::size_t other : {index - 1, index + 1}) {
            // Record 0 has no left neighbour; its wrapped index is dropped here.
            if (other >= s_frames.size()) continue;
            RgbImage neighbour;
            try {
                neighbour = cli_test::DecodeFrame(recording, s_frames, other);
            } catch (const std::runtime_error&) {
                continue;  // a neighbour that gives no picture is no rival
            }
            EXPECT_GT(same, picture.Psnr(neighbour) + 3) << what << ": as close to frame " << other;
        }
    }

    // Static because SetUpTestSuite is static and runs before any fixture object exists. The tests
    // only read it.
    static std::vector<ListedFrame> s_frames;
    // Made anew for each test, so equal file names such as at.png in two tests do not meet.
    fixtures::TempDir m_dir;
};

std::vector<ListedFrame> SnapshotTest::s_frames;

// Each time is looked up twice, by FrameAt in the listing and by the tool in the recording, and
// the pictures must agree. For 10.5 the frames nearby lie at 10.480 and 10.520 s, so record 263 is
// the right one.
TEST_F(SnapshotTest, ThePictureAtATimeIsTheFirstFrameAtOrAfterIt) {
    // Record numbers and times in the other tests rest on this layout: three sections of 500
    // frames, 40 ms apart, starting at 0, 20 and 55 s. The last frame is then at 55 + 499 * 0.04 =
    // 74.960 s.
    ASSERT_EQ(s_frames.size(), 1500u);
    const struct {
        const char* at;
        long long ms;
        const char* file;
        const char* what;
    } cases[] = {
        {"0", 0, "first.bmp", "the first frame"},
        {"0:20", 20000, "key.png", "the key frame opening the second section"},
        {"10.5", 10500, "stepped.bmp", "a frame reached by single frames from a key frame"},
        {"45", 45000, "gap.png", "the first frame after the gap"},
        {"1:14.960", 74960, "last.PNG", "the last frame"},
    };
    for (const auto& c : cases) {
        const std::size_t index = FrameAt(s_frames, c.ms);
        const cli_test::ToolResult r =
            RunUtc({"snapshot", Sample(), "--at", c.at, "-o", Out(c.file)});
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("wrote the picture of "), std::string::npos) << r.err;
        // The four bytes start as zeros, so a file that is too short fails the comparison below
        // and does not throw.
        const std::string magic = [&] {
            std::ifstream in(Out(c.file), std::ios::binary);
            std::string bytes(4, '\0');
            in.read(bytes.data(), 4);
            return bytes;
        }();
        // The last case has its extension in capitals, which the tool must take as PNG too.
        const bool png =
            std::string(c.file).ends_with("png") || std::string(c.file).ends_with("PNG");
        // A PNG file has one byte before the letters "PNG", hence the substring from 1; a bitmap
        // starts with "BM" at 0.
        EXPECT_EQ(magic.substr(png ? 1 : 0, png ? 3 : 2), png ? "PNG" : "BM") << c.what;
        ExpectFrame(cli_test::ReadPictureFile(Out(c.file)), index, c.what);
    }
    // Whatever temporary files the tool writes on its way must be gone after a successful run.
    EXPECT_TRUE(cli_test::TemporariesIn(m_dir.Root()).empty());
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    // With an error code, a directory that does not exist gives an empty list where the plain
    // constructor would throw.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // The order of directory iteration is unspecified; sorting lets two listings be compared with
    // ==.
    std::sort(files.begin(), files.end());
    return files;
}

// Runs that share the user's cache directory seek through the index the
// earlier ones kept, and land on the same pictures, also after the kept
// file was damaged; nothing is written beside the recording.
TEST_F(SnapshotTest, TheSeekIndexKeptAcrossRunsLandsOnTheSamePictures) {
    // Pointing the cache into the test's directory keeps the user's own cache out of the test and
    // makes the first round start with no index.
    const std::string cache = "XDG_CACHE_HOME=" + m_dir.Path("cache").string();
    // Taken before the first run and compared at the end, so a file added beside the recordings
    // shows up.
    const std::vector<std::filesystem::path> samples = FilesIn(LOCALPLAYER_SAMPLES);
    // The order of the rounds matters: the first writes the index, the second finds it, and the
    // third damages the file the earlier two left.
    for (const char* round : {"first run", "index kept", "kept file damaged"}) {
        SCOPED_TRACE(round);
        if (std::string(round) == "kept file damaged") {
            for (const auto& file : FilesIn(m_dir.Path("cache"))) {
                // Opening for both reading and writing keeps the rest of the file; writing alone
                // would truncate it. Only the four bytes from offset 60 change, so the file keeps
                // its length if it is at least 64 bytes long.
                std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
                out.seekp(60);
                out.write("\xff\xff\xff\xff", 4);
            }
        }
        // One time falls on the key frame that opens the second section. The other lies between
        // the frames at 70.480 and 70.520 s, so the run must step on from an earlier key frame.
        for (const auto& [at, ms] : {std::pair{"0:20", 20000LL}, std::pair{"1:10.5", 70500LL}}) {
            const cli_test::ToolResult r = RunTool(
                {"snapshot", Sample(), "--at", at, "-o", Out("at.png"), "-y"}, {"TZ=UTC", cache});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            ExpectFrame(cli_test::ReadPictureFile(Out("at.png")), FrameAt(s_frames, ms), at);
        }
        // One file after every round means that later runs reuse or replace the index and do not
        // add another beside it.
        const auto kept = FilesIn(m_dir.Path("cache"));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].parent_path(), m_dir.Path("cache") / "localplayer" / "seek-index");
    }
    // This compares the names of the files, not their contents.
    EXPECT_EQ(FilesIn(LOCALPLAYER_SAMPLES), samples);
}

// Empty when the file is missing.
std::string FileBytes(const std::string& path) {
    // A file_size error leaves the string empty, so two runs that both wrote nothing compare as
    // equal.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::string bytes(error ? 0 : static_cast<std::size_t>(size), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Through the index an earlier run kept, --at reads the records from a key
// frame before the picture on; it writes the same bytes and says the same
// as a run that walks the records from the start, near the start, between
// key frames, at the last picture and past it.
TEST_F(SnapshotTest, AtThroughTheKeptIndexWritesWhatTheWalkFromTheStartWrites) {
    // Counts across all recordings and times, which gives each walk a cache directory no other run
    // has used, so no walk can find an index.
    int run = 0;
    for (const char* name : {"sample.qrd", "sample.kt7", "sample-h265.qrd"}) {
        const std::string recording = std::string(LOCALPLAYER_SAMPLES) + "/" + name;
        const std::string kept =
            "XDG_CACHE_HOME=" + m_dir.Path(std::string("kept-") + name).string();
        // Fills the cache for this recording. The assertion after it makes sure there is an index,
        // as otherwise both runs below would walk and agree without testing anything.
        const cli_test::ToolResult warm = RunTool(
            {"snapshot", recording, "--at", "1:00", "-o", Out("warm.png"), "-y"}, {"TZ=UTC", kept});
        ASSERT_EQ(warm.exitCode, 0) << warm.err;
        ASSERT_EQ(FilesIn(m_dir.Path(std::string("kept-") + name)).size(), 1u);
        // The last time lies past the last picture. That is why the exit codes are compared with
        // each other below and not with 0.
        for (const char* at :
             {"0", "0:01", "0:02.5", "0:20", "0:41.3", "1:00", "1:14.96", "1:16"}) {
            SCOPED_TRACE(std::string(name) + " --at " + at);
            const std::string fresh =
                "XDG_CACHE_HOME=" + m_dir.Path("fresh" + std::to_string(run++)).string();
            // Without this a run that writes nothing would leave the earlier picture in place, and
            // its bytes would pass for the new run's.
            std::filesystem::remove(Out("at.png"));
            const cli_test::ToolResult walked = RunTool(
                {"snapshot", recording, "--at", at, "-o", Out("at.png"), "-y"}, {"TZ=UTC", fresh});
            // Read before the second run, which writes to the same path. The shared path also
            // keeps messages that name the file alike.
            const std::string walkedBytes = FileBytes(Out("at.png"));
            std::filesystem::remove(Out("at.png"));
            const cli_test::ToolResult indexed = RunTool(
                {"snapshot", recording, "--at", at, "-o", Out("at.png"), "-y"}, {"TZ=UTC", kept});
            EXPECT_EQ(indexed.exitCode, walked.exitCode);
            EXPECT_EQ(indexed.out, walked.out);
            EXPECT_EQ(indexed.err, walked.err);
            // EXPECT_TRUE on the comparison keeps a failure from printing two whole pictures as
            // text.
            EXPECT_TRUE(FileBytes(Out("at.png")) == walkedBytes);
        }
    }
}

// A first run keeps the seek index that its walk to the picture learned, and
// the next run goes through it: a video frame's time moved a day on in place,
// the recording's size, time and first and last bytes unchanged (all that the
// kept file is checked against), changes what a walk from the start takes,
// but not what the run through the kept index writes.
TEST_F(SnapshotTest, AFirstRunKeepsTheIndexThatTheNextRunGoesThrough) {
    // The test changes the recording later, so it works on a copy.
    const std::string recording = Out("kept.qrd");
    std::filesystem::copy_file(Sample(), recording);
    const std::string cache = "XDG_CACHE_HOME=" + m_dir.Path("cache").string();
    // The three runs share these arguments, so their messages can be compared as they stand; they
    // differ in the cache directory alone. The -y lets the last run replace the picture.
    const std::vector<std::string> args = {"snapshot", recording,     "--at", "1:00",
                                           "-o",       Out("at.png"), "-y"};
    const cli_test::ToolResult first = RunTool(args, {"TZ=UTC", cache});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Kept in memory because the file is removed before the second run.
    const std::string firstBytes = FileBytes(Out("at.png"));
    ExpectFrame(cli_test::ReadPictureFile(Out("at.png")), FrameAt(s_frames, 60000), "first run");
    ASSERT_EQ(FilesIn(m_dir.Path("cache")).size(), 1U);

    // The first video frame after 0:30.5 that is no key frame.
    std::size_t moved = FrameAt(s_frames, 30500);
    while (s_frames[moved].keyFrame) ++moved;
    // Writing to the file changes its modification time, which the kept index is checked against;
    // it is saved here and put back below.
    const auto modified = std::filesystem::last_write_time(recording);
    {
        // The inner block closes the stream at its end, before the time is restored. Opening for
        // reading and writing keeps the size.
        std::fstream file(recording, std::ios::binary | std::ios::in | std::ios::out);
        // The header's seconds follow four 16-bit fields.
        file.seekg(s_frames[moved].offset + 8);
        // Unsigned, because a signed char would spread its sign bit into the higher bytes when
        // they are joined.
        unsigned char seconds[4];
        file.read(reinterpret_cast<char*>(seconds), 4);
        // The field is stored lowest byte first. The top byte is widened to unsigned before its
        // shift, since 24 places could push a bit into the sign of an int. 86400 is one day in
        // seconds.
        const std::uint32_t later = (seconds[0] | seconds[1] << 8 | seconds[2] << 16 |
                                     static_cast<std::uint32_t>(seconds[3]) << 24) +
                                    86400;
        // Takes the sum apart again in the same order, lowest byte first, so the other fields of
        // the header stay untouched.
        for (int i = 0; i < 4; ++i) seconds[i] = static_cast<unsigned char>(later >> (8 * i));
        // The read has moved the stream four bytes on, and a file stream needs a seek between
        // reading and writing.
        file.seekp(s_frames[moved].offset + 8);
        file.write(reinterpret_cast<const char*>(seconds), 4);
    }
    // Set after the stream has been closed, because buffered bytes written at closing would change
    // the time once more.
    std::filesystem::last_write_time(recording, modified);

    std::filesystem::remove(Out("at.png"));
    // The moved frame lies at about 30.5 s, between the start and the picture at 60 s. A run that
    // enters through the index near the picture does not meet it.
    const cli_test::ToolResult kept = RunTool(args, {"TZ=UTC", cache});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(kept.out, first.out);
    EXPECT_EQ(kept.err, first.err);
    EXPECT_TRUE(FileBytes(Out("at.png")) == firstBytes);

    // The control run: with an empty cache the tool has to walk over the moved frame and says
    // something else. Without this check, equal results above could also mean that the change had
    // no effect on any run.
    const cli_test::ToolResult walked =
        RunTool(args, {"TZ=UTC", "XDG_CACHE_HOME=" + m_dir.Path("fresh").string()});
    EXPECT_NE(walked.out + walked.err, first.out + first.err);
}

// The format comes from --format, else the name's extension; standard
// output takes a bitmap unless --format says otherwise. Each picture is
// decoded back by FFmpeg as what its bytes say it is.
TEST_F(SnapshotTest, PicturesAreWrittenInTheFormatAskedFor) {
    const struct {
        const char* output;  // "-": standard output
        const char* format;  // --format, or ""
        const char* written;
    } cases[] = {
        {"a.jpg", "", "jpeg"}, {"b.JPEG", "", "jpeg"},    {"c.png", "", "png"},
        {"d.bmp", "", "bmp"},  {"e.jpg", "jpeg", "jpeg"}, {"picture", "jpg", "jpeg"},
        {"-", "", "bmp"},      {"-", "png", "png"},       {"-", "jpeg", "jpeg"},
    };
    // All formats show the same frame, so one index serves every case.
    const std::size_t index = FrameAt(s_frames, 10500);
    for (const auto& c : cases) {
        const std::string what = std::string(c.output) + " --format " + c.format;
        const bool toStdout = std::string(c.output) == "-";
        std::vector<std::string> args = {"snapshot", Sample(), "--at",
                                         "10.5",     "-o",     toStdout ? "-" : Out(c.output)};
        // An empty string stands for leaving the option out, not for passing an empty value.
        if (*c.format != '\0') {
            args.insert(args.end(), {"--format", c.format});
        }
        const cli_test::ToolResult r = RunUtc(args);
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        const std::string file = toStdout ? Out("stdout.picture") : Out(c.output);
        // The picture bytes arrive on standard output and are saved in binary, so the same two
        // checks can read them as a file.
        if (toStdout) {
            std::ofstream(file, std::ios::binary) << r.out;
        }
        // Looks at what was written and not at the name, which "picture" and standard output could
        // not tell.
        EXPECT_EQ(cli_test::PictureFileFormat(file), c.written) << what;
        ExpectFrame(cli_test::ReadPictureFile(file), index, what);
    }

    // With --every, -o names a folder and the tool makes up the file names, so the extension .jpg
    // has to follow from --format.
    const cli_test::ToolResult every =
        RunUtc({"snapshot", Sample(), "--every", "30", "--format", "jpeg", "-o", Out("jpegs")});
    ASSERT_EQ(every.exitCode, 0) << every.err;
    const std::filesystem::path first = m_dir.Path("jpegs") / "2024-01-15_08-00-00.000.jpg";
    EXPECT_EQ(cli_test::PictureFileFormat(first), "jpeg");
    ExpectFrame(cli_test::ReadPictureFile(first), 0, "the first --every picture");
}

// The indexed layout and H.265 take the same way to their pictures.
TEST_F(SnapshotTest, OtherSamplesGiveTheirFramesToo) {
    const struct {
        const char* sample;
        const char* codec;
    } cases[] = {{"sample.kt7", "h264"}, {"sample-h265.qrd", "hevc"}};
    for (const auto& c : cases) {
        const std::string path = std::string(LOCALPLAYER_SAMPLES) + "/" + c.sample;
        // These recordings have records of their own, so the shared listing of the sample does not
        // fit them.
        const std::vector<ListedFrame> frames = cli_test::ListFrames(path);
        const cli_test::ToolResult r =
            RunUtc({"snapshot", path, "--at", "1:00.5", "-o", Out("other.png"), "-y"});
        ASSERT_EQ(r.exitCode, 0) << c.sample << ": " << r.err;
        const std::size_t index = FrameAt(frames, 60500);
        const RgbImage picture = cli_test::ReadPictureFile(Out("other.png"));
        // The reference decoder is told the codec here; the H.265 recording would otherwise be
        // decoded as something else.
        const double same = picture.Psnr(cli_test::DecodeFrame(path, frames, index, 0, 0, c.codec));
        EXPECT_GE(same, kSamePicture) << c.sample;
        // The time lies well inside the recording, so the frame before it exists and needs no
        // bounds check.
        EXPECT_GT(same,
                  picture.Psnr(cli_test::DecodeFrame(path, frames, index - 1, 0, 0, c.codec)) + 3)
            << c.sample;
    }
}

TEST_F(SnapshotTest, EveryIntervalGivesOnePictureNamedByItsTime) {
    // The times asked for are 0, 10 and so on up to 70 s: eight times, but seven files.
    const cli_test::ToolResult r =
        RunUtc({"snapshot", Sample(), "--every", "10", "-o", Out("every")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Out("every"))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // 40 s and 50 s lie in the gap: both find the picture at 55 s, written once.
    const std::vector<std::string> expected = {
        "2024-01-15_08-00-00.000.png", "2024-01-15_08-00-10.000.png", "2024-01-15_08-00-20.000.png",
        "2024-01-15_08-00-30.000.png", "2024-01-15_08-00-55.000.png", "2024-01-15_08-01-00.000.png",
        "2024-01-15_08-01-10.000.png"};
    EXPECT_EQ(names, expected);
    // Entry 4 is the name with 08-00-55, the one picture that two empty times and no exact time
    // lead to.
    ExpectFrame(cli_test::ReadPictureFile(m_dir.Path("every") / expected[4]),
                FrameAt(s_frames, 55000), "the picture after the gap");

    // The steps count from --from, not from the start of the recording: 5, 35 and 65 s, and 65 s
    // is 08:01:05.
    const cli_test::ToolResult bmp = RunUtc(
        {"snapshot", Sample(), "--every", "30", "--from", "5", "--format", "bmp", "-o", Out("b")});
    ASSERT_EQ(bmp.exitCode, 0) << bmp.err;
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path("b") / "2024-01-15_08-00-35.000.bmp"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path("b") / "2024-01-15_08-01-05.000.bmp"));
}

TEST_F(SnapshotTest, ASheetHoldsTheThumbnailsWithTheirTimes) {
    const struct {
        std::vector<std::string> options;
        int columns;
        int thumbnailWidth;
        int labelHeight;  // the font's 7 dots at 2 or 1 pixels, and 8 pixels of room
        int count;
    } cases[] = {
        // 16 times spread over the span, two of them in the gap: 14 thumbnails.
        {{}, 4, 320, 22, 14},
        // 0, 20, 55 (for 40) and 60 s.
        {{"--every", "20", "--columns", "3", "--width", "160"}, 3, 160, 15, 4},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"snapshot", Sample(), "--sheet", Out("sheet.png"), "-y"};
        // The options of the case come last, after the ones shared by both cases.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const cli_test::ToolResult r = RunUtc(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("wrote a sheet of " + std::to_string(c.count) + " pictures"),
                  std::string::npos)
            << r.err;
        const RgbImage sheet = cli_test::ReadPictureFile(Out("sheet.png"));
        // Thumbnails keep the picture's shape, 8 pixels apart and from the edges.
        const int w = c.thumbnailWidth;
        // The sample is 16 to 9, so a width of 320 gives a height of 180, and 160 gives 90.
        const int h = w * 9 / 16;
        // Rounds up to whole rows: 14 thumbnails in 4 columns take (14 + 3) / 4 = 4 rows, and 4 in
        // 3 columns take 2.
        const int rows = (c.count + c.columns - 1) / c.columns;
        // Picture, label and the 8 pixels below: 180 + 22 + 8 = 210. The first sheet is then 4 *
        // 328 + 8 = 1320 wide and 4 * 210 + 8 = 848 high.
        const int tileHeight = h + c.labelHeight + 8;
        EXPECT_EQ(sheet.Width(), c.columns * (w + 8) + 8);
        EXPECT_EQ(sheet.Height(), rows * tileHeight + 8);
        // Cuts out thumbnail `i`, counted row by row from the top left, without the label below
        // it.
        const auto tile = [&](int i) {
            const int left = 8 + (i % c.columns) * (w + 8);
            const int top = 8 + (i / c.columns) * tileHeight;
            return sheet.Crop(left, top, left + w, top + h);
        };
        // The first thumbnail is the first frame, shrunk; the last place of
        // the grid after the thumbnails is empty.
        EXPECT_GE(tile(0).Psnr(cli_test::DecodeFrame(Sample(), s_frames, 0, w, h)), 25);
        // The last place of the grid: 15 in the first case, after the last thumbnail at 13, and 5
        // in the second, after 3.
        const RgbImage ground = tile(rows * c.columns - 1);
        // This needs a grid that is not full. A case whose thumbnails fill every place would
        // compare the last thumbnail with itself here.
        EXPECT_EQ(ground.Psnr(tile(c.count - 1)) < 20, true);
        if (c.count < rows * c.columns) {
            // An empty place has one colour, so its middle and its far corner must match its first
            // pixel.
            const test_support::Rgb corner = ground.At(0, 0);
            EXPECT_EQ(ground.At(w / 2, h / 2).r, corner.r);
            EXPECT_EQ(ground.At(w - 1, h - 1).g, corner.g);
        }
    }
    // Leaves the sheet of the last case in the system's temporary directory, outside the test's
    // own, where it can be looked at afterwards. Each run replaces it.
    std::filesystem::copy_file(Out("sheet.png"),
                               std::filesystem::temp_directory_path() / "localplayer-sheet.png",
                               std::filesystem::copy_options::overwrite_existing);
    // A sheet named .bmp is the same sheet, pixel for pixel, as a bitmap (the
    // only kind the Windows build writes).
    for (const char* name : {"same.png", "same.bmp"}) {
        const cli_test::ToolResult r = RunUtc({"snapshot", Sample(), "--sheet", Out(name), "-y"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Equal pictures have no finite PSNR; 99 is the value Psnr gives for them, so anything lower
    // means that a pixel differs.
    EXPECT_EQ(
        cli_test::ReadPictureFile(Out("same.bmp")).Psnr(cli_test::ReadPictureFile(Out("same.png"))),
        99);
}

TEST_F(SnapshotTest, FailuresNameTheCauseAndLeaveNoFile) {
    // Not a picture on purpose: its text shows at the end whether the refused run touched the
    // file.
    std::ofstream(Out("kept.bmp")) << "kept";
    const struct {
        std::vector<std::string> options;
        int exitCode;
        const char* message;
        // The path that must not exist after the run, or nullptr where there is nothing to look
        // for: no output was named, or kept.bmp is there already. For "missing/x.bmp" it is the
        // folder, which the tool must not create.
        const char* file;
    } cases[] = {
        {{"--at", "2:00", "-o", Out("late.bmp")},
         1,
         "lies after the last picture, at 1:14.960",
         "late.bmp"},
        // Eight hours from the start, or the time of day inside the recording.
        {{"--at", "08:00:20", "-o", Out("clock.bmp")},
         1,
         "the recording spans (2024-01-15 08:00:00.000 .. 2024-01-15 08:01:15.000); for the time "
         "of day "
         "write @08:00:20",
         "clock.bmp"},
        {{"--at", "1:2x", "-o", Out("bad.bmp")}, 2, "--at: '1:2x' is not a time", "bad.bmp"},
        {{"--at", "3", "-o", Out("missing/x.bmp")}, 1, "cannot create output file", "missing"},
        {{"--at", "3", "-o", Out("kept.bmp")}, 1, "kept.bmp: exists; -y replaces it", nullptr},
        {{"--at", "3"}, 2, "-o names the picture", nullptr},
        {{"-o", Out("x.bmp")}, 2, "give one of --at", "x.bmp"},
        {{"--sheet", Out("sheet.jpg")}, 2, "--sheet writes PNG or BMP", "sheet.jpg"},
        {{"--every", "0", "-o", Out("zero")}, 2, "longer than 0", "zero"},
        {{"--sheet", Out("s.png"), "--every", "0.1"}, 2, "more than 400 thumbnails", "s.png"},
        {{"--at", "3", "-o", Out("x.gif")}, 2, "snapshot writes no '.gif' pictures", "x.gif"},
        {{"--at", "3", "-o", Out("x.tiff")}, 2, "name the file .png, .jpg or .bmp", "x.tiff"},
        {{"--at", "3", "-o", Out("noname")}, 2, "cannot tell the picture format", "noname"},
        {{"--at", "3", "-o", Out("x.png"), "--format", "jpeg"}, 2, "does not match", "x.png"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"snapshot", Sample()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const cli_test::ToolResult r = RunUtc(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << ": " << r.err;
        // The message has to appear somewhere in the error text, so what the tool writes around it
        // is free to change.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.file != nullptr) {
            EXPECT_FALSE(std::filesystem::exists(Out(c.file))) << c.file;
        }
    }
    // Checked after all the refused runs and before the -y run below, which does replace the file.
    std::ifstream kept(Out("kept.bmp"));
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(cli_test::TemporariesIn(m_dir.Root()).empty());
    const cli_test::ToolResult replaced =
        RunUtc({"snapshot", Sample(), "--at", "3", "-o", Out("kept.bmp"), "-y"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    // Reading the file as a picture 640 wide shows that the old text is gone.
    EXPECT_EQ(cli_test::ReadPictureFile(Out("kept.bmp")).Width(), 640);
}

// "2024-01-15 08:00:02.000" for record `index` of the sample, in UTC.
std::string TimeOfFrame(std::size_t index) {
    // Fits records of the first section, 0 to 499, and no others: record 500 would come out as
    // 08:00:00 although it lies at 08:00:20. Record 9 gives 360 ms, that is 08:00:00.360.
    const long long ms = static_cast<long long>(index % 500) * 40;  // the first section
    char text[32];
    std::snprintf(text, sizeof text, "2024-01-15 08:00:%02lld.%03lld", ms / 1000, ms % 1000);
    return text;
}

// Follows the names the tool gives under --every: record 75 becomes "2024-01-15_08-00-03.000.png",
// with no colon or space in it.
std::string FileOfFrame(std::size_t index) {
    std::string name = TimeOfFrame(index) + ".png";
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

// Both ends are included: records 50 and 74 give the times 08:00:02.000 and 08:00:02.960.
std::string Skipped(std::size_t first, std::size_t last) {
    return "no picture from " + TimeOfFrame(first) + " to " + TimeOfFrame(last) +
           " decodes: skipped";
}
// For records 50 and 75 this says that the picture at 08:00:02.000 gave way to the one at
// 08:00:03.000.
std::string TookNext(std::size_t asked, std::size_t taken) {
    return "the picture at " + TimeOfFrame(asked) + " does not decode: took the next one, at " +
           TimeOfFrame(taken);
}
// Both times are the same, since a concealed picture is still that of the frame asked for.
std::string TookConcealed(std::size_t index) {
    return "the picture at " + TimeOfFrame(index) +
           " does not decode cleanly: took FFmpeg's concealed picture of " + TimeOfFrame(index);
}

// The warnings of a run, each without its "localplayer: FILE: warning: ".
std::vector<std::string> Warnings(const std::string& err) {
    std::vector<std::string> warnings;
    for (const std::string& line : cli_test::Lines(err)) {
        const std::size_t at = line.find(": warning: ");
        // The text searched for is 11 characters long, so the warning starts right after it. Lines
        // without it, such as the closing summary, are left out.
        if (at != std::string::npos) warnings.push_back(line.substr(at + 11));
    }
    return warnings;
}

// Shared by the folder test and the sheet test. An empty `taken` marks a run that fails and writes
// no picture; its other checks are then skipped.
struct DamagedRun {
    const char* name;
    std::string recording;
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::size_t> taken;     // records whose pictures are written, in order
    std::set<std::size_t> concealed;    // of them, FFmpeg's concealed pictures
    std::vector<std::string> warnings;  // in order
};

TEST_F(SnapshotTest, EveryIntervalSkipsAPictureThatDoesNotDecode) {
    const std::string key = KeyFrameUndecodable();
    const std::string garbled = PFramesGarbled();
    // A step of 1 s is 25 records, so the first case asks for 0, 25, 50 and 75. In the second the
    // times are 2 and 4 s, and the key frame at record 75 lies between them and can stand in for
    // 50. In the third 0.2 s is 5 records, and those from 10 up to 20 come after the damage at 9.
    const DamagedRun cases[] = {
        {"the interval of the undecodable key frame holds no other key frame",
         key,
         {"--every", "1", "-t", "4"},
         0,
         {0, 25, 75},
         {},
         {Skipped(50, 74)}},
        {"the next key frame in the interval stands in",
         key,
         {"--from", "2", "--every", "2", "-t", "4"},
         0,
         {75, 100},
         {},
         {TookNext(50, 75)}},
        {"garbled P-frames give FFmpeg's concealed pictures up to the next key frame",
         garbled,
         {"--every", "0.2", "-t", "1.2"},
         0,
         {0, 5, 10, 15, 20, 25},
         {10, 15, 20},
         {TookConcealed(10), TookConcealed(15), TookConcealed(20)}},
        {"nothing decodes", NothingDecodes(), {"--every", "10"}, 1, {}, {}, {}},
    };
    int run = 0;
    for (const DamagedRun& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so pictures of an earlier case are not counted.
        const std::string folder = Out("every" + std::to_string(run++));
        std::vector<std::string> args = {"snapshot", c.recording, "-o", folder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const cli_test::ToolResult r = RunUtc(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Comparing the whole list also catches a warning too many or out of order.
        EXPECT_EQ(Warnings(r.err), c.warnings) << r.err;
        EXPECT_EQ(r.err.find("@ 0x"), std::string::npos) << "FFmpeg's own lines: " << r.err;
        std::vector<std::string> names;
        // The iterator throws if the folder does not exist, so the tool has to create it even in
        // the run where nothing decodes.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        // The records are listed in rising order, so these names are sorted by time already.
        for (const std::size_t index : c.taken) expected.push_back(FileOfFrame(index));
        EXPECT_EQ(names, expected);
        if (c.taken.empty()) {
            EXPECT_NE(r.err.find("no picture in the times asked for decodes"), std::string::npos)
                << r.err;
            continue;
        }
        EXPECT_NE(r.err.find("wrote " + std::to_string(c.taken.size()) + " pictures"),
                  std::string::npos)
            << r.err;
        for (const std::size_t index : c.taken) {
            // The comparison of names above does not stop the test; with a different number of
            // files this avoids opening pictures that were not written.
            if (names.size() != expected.size()) break;
            ExpectDecoded(
                cli_test::ReadPictureFile(std::filesystem::path(folder) / FileOfFrame(index)),
                c.recording, index, FileOfFrame(index));
        }
    }
}

TEST_F(SnapshotTest, ASheetOfADamagedRecordingMarksConcealedPicturesAndLeavesOutNone) {
    const std::string key = KeyFrameUndecodable();
    const std::string garbled = PFramesGarbled();
    // The same damage as in the folder test, with the same warnings expected; a sheet has no
    // pictures of its own for the skipped times.
    const DamagedRun cases[] = {
        {"an undecodable key frame",
         key,
         {"--every", "1", "-t", "4"},
         0,
         {0, 25, 75},
         {},
         {Skipped(50, 74)}},
        {"garbled P-frames",
         garbled,
         {"--every", "0.2", "-t", "1.2"},
         0,
         {0, 5, 10, 15, 20, 25},
         {10, 15, 20},
         {TookConcealed(10), TookConcealed(15), TookConcealed(20)}},
        {"nothing decodes", NothingDecodes(), {}, 1, {}, {}, {}},
    };
    constexpr int kWidth = 160;
    constexpr int kHeight = 90;
    constexpr int kColumns = 4;
    constexpr int kTileHeight = kHeight + 15 + 8;  // the label at the font's own size
    // The colour of the mark, looked for exactly. That works because a PNG sheet keeps its pixels
    // without loss.
    const test_support::Rgb amber{255, 176, 0};
    for (const DamagedRun& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name and run without -y, so an old sheet would be refused, and
        // would also break the check that a failed run leaves none.
        std::filesystem::remove(Out("sheet.png"));
        std::vector<std::string> args = {"snapshot",       c.recording, "--sheet",
                                         Out("sheet.png"), "--width",   std::to_string(kWidth)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const cli_test::ToolResult r = RunUtc(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(Warnings(r.err), c.warnings) << r.err;
        if (c.taken.empty()) {
            EXPECT_NE(r.err.find("no picture in the times asked for decodes"), std::string::npos)
                << r.err;
            EXPECT_FALSE(std::filesystem::exists(Out("sheet.png")));
            continue;
        }
        EXPECT_NE(r.err.find("wrote a sheet of " + std::to_string(c.taken.size()) + " pictures"),
                  std::string::npos)
            << r.err;
        const RgbImage sheet = cli_test::ReadPictureFile(Out("sheet.png"));
        // Three thumbnails take one row and a height of 113 + 8 = 121; six take two rows and 2 *
        // 113 + 8 = 234.
        const int rows = (static_cast<int>(c.taken.size()) + kColumns - 1) / kColumns;
        ASSERT_EQ(sheet.Height(), rows * kTileHeight + 8);
        for (std::size_t i = 0; i < c.taken.size(); ++i) {
            const int left = 8 + static_cast<int>(i % kColumns) * (kWidth + 8);
            const int top = 8 + static_cast<int>(i / kColumns) * kTileHeight;
            const bool concealed = c.concealed.count(c.taken[i]) != 0;
            // The mark covers the thumbnail's top left corner; the rest is the picture.
            const RgbImage thumbnail = sheet.Crop(left, top + 20, left + kWidth, top + kHeight);
            // Shrunk to thumbnail size first and cut by the same 20 rows after, so both pictures
            // have the same scale and place.
            const RgbImage expected =
                cli_test::DecodeFrame(c.recording, s_frames, c.taken[i], kWidth, kHeight)
                    .Crop(0, 20, kWidth, kHeight);
            EXPECT_GE(thumbnail.Psnr(expected), 25) << "thumbnail " << i;
            int amberDots = 0;
            // Covers the picture and its label, but not the 8 pixels of room that follow.
            for (int y = top; y < top + kTileHeight - 8; ++y) {
                for (int x = left; x < left + kWidth; ++x) {
                    const test_support::Rgb p = sheet.At(x, y);
                    amberDots += p.r == amber.r && p.g == amber.g && p.b == amber.b ? 1 : 0;
                }
            }
            // Works both ways: a concealed picture without a mark fails, and so does a clean one
            // with a single dot of this colour.
            EXPECT_EQ(amberDots > 0, concealed) << "thumbnail " << i << ": " << amberDots;
        }
    }
}

// With --at the tool does not move on to another frame as --every does: a frame that gives no
// picture ends the run with exit code 1 and no file. A concealed picture is written, but both the
// closing line and a warning say so.
TEST_F(SnapshotTest, ThePictureAtATimeSaysWhenItIsConcealed) {
    const std::string key = KeyFrameUndecodable();
    const std::string garbled = PFramesGarbled();
    const struct {
        const char* name;
        std::string recording;
        const char* at;
        int exitCode;
        // Read only for runs that succeed, where it picks the frame to compare with.
        std::size_t frame;
        const char* said;     // on standard error
        const char* warning;  // nullptr: none
    } cases[] = {
        {"a frame before the damage", garbled, "0.2", 0, 5, "wrote the picture of", nullptr},
        {"a garbled P-frame", garbled, "0.36", 0, 9, "wrote the concealed picture of",
         "the picture of 2024-01-15 08:00:00.360 does not decode cleanly: wrote FFmpeg's "
         "concealed picture"},
        {"the key frame after the damage", garbled, "1", 0, 25, "wrote the picture of", nullptr},
        {"an undecodable key frame", key, "2", 1, 50,
         "no picture at 2024-01-15 08:00:02.000: its frame does not decode", nullptr},
        {"a frame after an undecodable key frame", key, "2.5", 1, 62,
         "no picture at 2024-01-15 08:00:02.520: its frame does not decode", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The runs have no -y, so a picture left by the case before would be refused as existing.
        std::filesystem::remove(Out("at.png"));
        const cli_test::ToolResult r =
            RunUtc({"snapshot", c.recording, "--at", c.at, "-o", Out("at.png")});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        const std::vector<std::string> warnings = Warnings(r.err);
        // A case without a warning expects an empty list, so any stray warning fails it.
        EXPECT_EQ(warnings,
                  c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        if (c.exitCode != 0) {
            EXPECT_FALSE(std::filesystem::exists(Out("at.png")));
            continue;
        }
        ExpectDecoded(cli_test::ReadPictureFile(Out("at.png")), c.recording, c.frame, c.at);
    }
}

TEST_F(SnapshotTest, WarningsOnATerminalStandOnLinesOfTheirOwn) {
    const cli_test::ToolResult r = cli_test::RunToolOnTerminal(
        {"snapshot", PFramesGarbled(), "--every", "0.2", "-t", "1.2", "-o", Out("t")}, 200);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // What the terminal shows: a carriage return moves back to the start of
    // the line, ESC [ K erases from there to its end.
    std::vector<std::string> screen(1);
    // Where the next character goes. It cannot pass the end of the line: characters move it on one
    // by one, and erasing cuts the line down to it.
    std::size_t column = 0;
    for (std::size_t i = 0; i < r.err.size(); ++i) {
        std::string& line = screen.back();
        // Three bytes are compared, even near the end, where compare takes what is left. The loop
        // adds one more after the two here.
        if (r.err.compare(i, 3, "\x1b[K") == 0) {
            // The minimum keeps resize from making the line longer and filling it with zero bytes.
            line.resize(std::min(line.size(), column));
            i += 2;
        } else if (r.err[i] == '\r') {
            column = 0;
        } else if (r.err[i] == '\n') {
            screen.emplace_back();
            column = 0;
        } else {
            // After a carriage return new text covers the old one character by character, so the
            // tail of a longer progress line stays visible unless it was erased.
            if (column < line.size()) {
                line[column] = r.err[i];
            } else {
                line += r.err[i];
            }
            ++column;
        }
    }
    int warnings = 0;
    for (const std::string& line : screen) {
        if (line.find("warning:") == std::string::npos) continue;
        ++warnings;
        // Searching backwards from position 0 can match at the start of the line alone, so this
        // checks how the line begins.
        EXPECT_EQ(line.rfind("localplayer: ", 0), 0u) << line;
        // Picture 4 is record 15, one of the concealed ones; its progress text must be erased
        // before the warning is written.
        EXPECT_EQ(line.find("picture 4 of"), std::string::npos) << line;
    }
    // One warning each for records 10, 15 and 20.
    EXPECT_EQ(warnings, 3) << r.err;
    EXPECT_EQ(r.err.find("@ 0x"), std::string::npos) << r.err;
}

}  // namespace

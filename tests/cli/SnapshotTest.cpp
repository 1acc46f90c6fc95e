// `localplayer snapshot` on the sample recording, whose pictures show their
// own time: each picture written is held against FFmpeg's own decoding of
// the frame it should be, and against its neighbours, so that a picture one
// frame off fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

cli_test::ToolResult RunUtc(const std::vector<std::string>& args) {
    return RunTool(args, {"TZ=UTC"});
}

// The first record with video at or after `ms` after the first frame.
std::size_t FrameAt(const std::vector<ListedFrame>& frames, long long ms) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].videoLength > 0 && frames[i].timeMs >= frames[0].timeMs + ms) {
            return i;
        }
    }
    return frames.size();
}

class SnapshotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_frames = cli_test::ListFrames(Sample()); }

    std::string Out(const std::string& name) const { return m_dir.Path(name).string(); }

    // The picture in `file` is that of frame `index` and of neither neighbour.
    void ExpectFrame(const RgbImage& picture, std::size_t index, const std::string& what) {
        const RgbImage expected = cli_test::DecodeFrame(Sample(), s_frames, index);
        ASSERT_EQ(picture.Width(), expected.Width()) << what;
        ASSERT_EQ(picture.Height(), expected.Height()) << what;
        const double same = picture.Psnr(expected);
        EXPECT_GE(same, kSamePicture) << what;
        for (const std::size_t other : {index - 1, index + 1}) {
            if (other < s_frames.size()) {
                EXPECT_GT(same, picture.Psnr(cli_test::DecodeFrame(Sample(), s_frames, other)) + 3)
                    << what << ": as close to frame " << other;
            }
        }
    }

    static std::vector<ListedFrame> s_frames;
    fixtures::TempDir m_dir;
};

std::vector<ListedFrame> SnapshotTest::s_frames;

TEST_F(SnapshotTest, ThePictureAtATimeIsTheFirstFrameAtOrAfterIt) {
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
        const std::string magic = [&] {
            std::ifstream in(Out(c.file), std::ios::binary);
            std::string bytes(4, '\0');
            in.read(bytes.data(), 4);
            return bytes;
        }();
        const bool png =
            std::string(c.file).ends_with("png") || std::string(c.file).ends_with("PNG");
        EXPECT_EQ(magic.substr(png ? 1 : 0, png ? 3 : 2), png ? "PNG" : "BM") << c.what;
        ExpectFrame(cli_test::ReadPictureFile(Out(c.file)), index, c.what);
    }
    EXPECT_TRUE(cli_test::TemporariesIn(m_dir.Root()).empty());
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs that share the user's cache directory seek through the index the
// earlier ones kept, and land on the same pictures, also after the kept
// file was damaged; nothing is written beside the recording.
TEST_F(SnapshotTest, TheSeekIndexKeptAcrossRunsLandsOnTheSamePictures) {
    const std::string cache = "XDG_CACHE_HOME=" + m_dir.Path("cache").string();
    const std::vector<std::filesystem::path> samples = FilesIn(LOCALPLAYER_SAMPLES);
    for (const char* round : {"first run", "index kept", "kept file damaged"}) {
        SCOPED_TRACE(round);
        if (std::string(round) == "kept file damaged") {
            for (const auto& file : FilesIn(m_dir.Path("cache"))) {
                std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
                out.seekp(60);
                out.write("\xff\xff\xff\xff", 4);
            }
        }
        for (const auto& [at, ms] : {std::pair{"0:20", 20000LL}, std::pair{"1:10.5", 70500LL}}) {
            const cli_test::ToolResult r = RunTool(
                {"snapshot", Sample(), "--at", at, "-o", Out("at.png"), "-y"}, {"TZ=UTC", cache});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            ExpectFrame(cli_test::ReadPictureFile(Out("at.png")), FrameAt(s_frames, ms), at);
        }
        const auto kept = FilesIn(m_dir.Path("cache"));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].parent_path(), m_dir.Path("cache") / "localplayer" / "seek-index");
    }
    EXPECT_EQ(FilesIn(LOCALPLAYER_SAMPLES), samples);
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
    const std::size_t index = FrameAt(s_frames, 10500);
    for (const auto& c : cases) {
        const std::string what = std::string(c.output) + " --format " + c.format;
        const bool toStdout = std::string(c.output) == "-";
        std::vector<std::string> args = {"snapshot", Sample(), "--at",
                                         "10.5",     "-o",     toStdout ? "-" : Out(c.output)};
        if (*c.format != '\0') {
            args.insert(args.end(), {"--format", c.format});
        }
        const cli_test::ToolResult r = RunUtc(args);
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        const std::string file = toStdout ? Out("stdout.picture") : Out(c.output);
        if (toStdout) {
            std::ofstream(file, std::ios::binary) << r.out;
        }
        EXPECT_EQ(cli_test::PictureFileFormat(file), c.written) << what;
        ExpectFrame(cli_test::ReadPictureFile(file), index, what);
    }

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
        const std::vector<ListedFrame> frames = cli_test::ListFrames(path);
        const cli_test::ToolResult r =
            RunUtc({"snapshot", path, "--at", "1:00.5", "-o", Out("other.png"), "-y"});
        ASSERT_EQ(r.exitCode, 0) << c.sample << ": " << r.err;
        const std::size_t index = FrameAt(frames, 60500);
        const RgbImage picture = cli_test::ReadPictureFile(Out("other.png"));
        const double same = picture.Psnr(cli_test::DecodeFrame(path, frames, index, 0, 0, c.codec));
        EXPECT_GE(same, kSamePicture) << c.sample;
        EXPECT_GT(same,
                  picture.Psnr(cli_test::DecodeFrame(path, frames, index - 1, 0, 0, c.codec)) + 3)
            << c.sample;
    }
}

TEST_F(SnapshotTest, EveryIntervalGivesOnePictureNamedByItsTime) {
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
    ExpectFrame(cli_test::ReadPictureFile(m_dir.Path("every") / expected[4]),
                FrameAt(s_frames, 55000), "the picture after the gap");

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
        args.insert(args.end(), c.options.begin(), c.options.end());
        const cli_test::ToolResult r = RunUtc(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("wrote a sheet of " + std::to_string(c.count) + " pictures"),
                  std::string::npos)
            << r.err;
        const RgbImage sheet = cli_test::ReadPictureFile(Out("sheet.png"));
        // Thumbnails keep the picture's shape, 8 pixels apart and from the edges.
        const int w = c.thumbnailWidth;
        const int h = w * 9 / 16;
        const int rows = (c.count + c.columns - 1) / c.columns;
        const int tileHeight = h + c.labelHeight + 8;
        EXPECT_EQ(sheet.Width(), c.columns * (w + 8) + 8);
        EXPECT_EQ(sheet.Height(), rows * tileHeight + 8);
        const auto tile = [&](int i) {
            const int left = 8 + (i % c.columns) * (w + 8);
            const int top = 8 + (i / c.columns) * tileHeight;
            return sheet.Crop(left, top, left + w, top + h);
        };
        // The first thumbnail is the first frame, shrunk; the last place of
        // the grid after the thumbnails is empty.
        EXPECT_GE(tile(0).Psnr(cli_test::DecodeFrame(Sample(), s_frames, 0, w, h)), 25);
        const RgbImage ground = tile(rows * c.columns - 1);
        EXPECT_EQ(ground.Psnr(tile(c.count - 1)) < 20, true);
        if (c.count < rows * c.columns) {
            const test_support::Rgb corner = ground.At(0, 0);
            EXPECT_EQ(ground.At(w / 2, h / 2).r, corner.r);
            EXPECT_EQ(ground.At(w - 1, h - 1).g, corner.g);
        }
    }
    std::filesystem::copy_file(Out("sheet.png"),
                               std::filesystem::temp_directory_path() / "localplayer-sheet.png",
                               std::filesystem::copy_options::overwrite_existing);
    // A sheet named .bmp is the same sheet, pixel for pixel, as a bitmap (the
    // only kind the Windows build writes).
    for (const char* name : {"same.png", "same.bmp"}) {
        const cli_test::ToolResult r = RunUtc({"snapshot", Sample(), "--sheet", Out(name), "-y"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(
        cli_test::ReadPictureFile(Out("same.bmp")).Psnr(cli_test::ReadPictureFile(Out("same.png"))),
        99);
}

TEST_F(SnapshotTest, FailuresNameTheCauseAndLeaveNoFile) {
    std::ofstream(Out("kept.bmp")) << "kept";
    const struct {
        std::vector<std::string> options;
        int exitCode;
        const char* message;
        const char* file;
    } cases[] = {
        {{"--at", "2:00", "-o", Out("late.bmp")},
         1,
         "lies after the last picture, at 1:14.960",
         "late.bmp"},
        // Eight hours from the start, or the time of day inside the recording.
        {{"--at", "08:00:20", "-o", Out("clock.bmp")},
         1,
         "the recording spans (2024-01-15 08:00:00 .. 2024-01-15 08:01:15); for the time of day "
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
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.file != nullptr) {
            EXPECT_FALSE(std::filesystem::exists(Out(c.file))) << c.file;
        }
    }
    std::ifstream kept(Out("kept.bmp"));
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(cli_test::TemporariesIn(m_dir.Root()).empty());
    const cli_test::ToolResult replaced =
        RunUtc({"snapshot", Sample(), "--at", "3", "-o", Out("kept.bmp"), "-y"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(cli_test::ReadPictureFile(Out("kept.bmp")).Width(), 640);
}

}  // namespace

// The samples' video as FFmpeg decodes it: every record's payload is one
// picture, given at once, and it is the test picture of the record's own time,
// from the first frame, from the key frame after the gap, and to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "ReferenceDecoder.h"
#include "TestPicture.h"
#include "ToolRunner.h"

namespace {

using fixtures::VideoCodec;

// `offset` is where the record's header starts, so the payload begins kFrameHeaderSize bytes
// later. `unixMs` joins the listing's seconds and milliseconds: 1705305600 s and 40 ms give
// 1705305600040.
struct Record {
    std::size_t offset;
    std::size_t videoLength;
    std::int64_t unixMs;
};

struct SampleCase {
    const char* file;
    VideoCodec codec;
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, hence "h265_qrd" for a file with a dash and a dot.
    const char* name;
    const char* infoVideo;  // the line `info` prints
    const char* codecName;  // as FFmpeg names it
};

// GoogleTest finds this by argument lookup and prints the file name for a parameter, not the raw
// bytes of the struct.
void PrintTo(const SampleCase& c, std::ostream* out) { *out << c.file; }

const SampleCase kSamples[] = {
    {"sample.qrd", VideoCodec::H264, "qrd", "H.264 640x360, 362 kb/s, format 2, encoder type 1",
     "h264"},
    {"sample-h265.qrd", VideoCodec::H265, "h265_qrd",
     "H.265 640x360, 296 kb/s, format 2, encoder type 2", "hevc"},
    {"sample.kt7", VideoCodec::H264, "kt7", "H.264 640x360, 362 kb/s, format 0, encoder type 1",
     "h264"},
};

std::string Sample(const char* name) { return std::string(LOCALPLAYER_SAMPLES) + "/" + name; }

std::vector<Record> Records(const std::string& path) {
    const cli_test::ToolResult r = cli_test::RunTool({"frames", "--json", path});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. The caller's check of the record count stops the test instead.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Record> records;
    for (const std::string& line : cli_test::Lines(r.out)) {
        const auto row = nlohmann::json::parse(line);
        if (!row.contains("frame")) continue;  // the totals
        records.push_back({row["offset"].get<std::size_t>(), row["videoLength"].get<std::size_t>(),
                           row["timeSec"].get<std::int64_t>() * 1000 + row["timeMs"].get<int>()});
    }
    return records;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    // Stream buffer iterators take the bytes raw; the formatted istream_iterator would skip
    // whitespace values.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SampleVideoTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleVideoTest, EveryPayloadIsThePictureOfItsTime) {
    const std::string path = Sample(GetParam().file);
    const std::vector<Record> records = Records(path);
    ASSERT_EQ(records.size(), 1500u);
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    const fixtures::TestPicture drawing(640, 360);
    // One decoder serves the whole loop, in file order, since pictures between key frames depend
    // on the ones before them.
    fixtures::ReferenceDecoder decoder(GetParam().codec);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const Record& r = records[i];
        const std::size_t start = r.offset + fixtures::kFrameHeaderSize;
        // Checked before subspan, whose behaviour is undefined when the range runs past the end.
        // For the last record this also shows that its payload is complete.
        ASSERT_LE(start + r.videoLength, bytes.size());
        const std::optional<fixtures::YuvPicture> picture =
            decoder.Decode(std::span(bytes).subspan(start, r.videoLength));
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->width, 640);
        ASSERT_EQ(picture->height, 360);
        // Each frame's own clock, not its neighbour's: the digits alone make a
        // large difference.
        const double own = fixtures::LumaPsnr(*picture, drawing.Drawn(r.unixMs));
        ASSERT_GT(own, 30.0) << fixtures::TestPicture::ClockText(r.unixMs);
        // Every hundredth frame, 15 in all, is also compared with the drawing 40 ms later, the
        // next frame's time at 25 a second. Only the clock's box is measured there, because the
        // changed digits would weigh little over the whole picture. A payload shifted by one frame
        // would match that drawing better than its own.
        if (i % 100 == 0) {
            EXPECT_LT(
                fixtures::LumaPsnr(*picture, drawing.Drawn(r.unixMs + 40), drawing.ClockBox()),
                own);
        }
    }
}

// The codec and the picture size come from the first key frame's bytes.
TEST_P(SampleVideoTest, InfoNamesTheCodecAndThePictureSize) {
    const cli_test::ToolResult text = cli_test::RunTool({"info", Sample(GetParam().file)});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> lines = cli_test::Lines(text.out);
    // The whole line has to match, so the bit rate, format and encoder type are checked along with
    // the codec and size.
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), std::string("video     ") + GetParam().infoVideo),
        lines.end())
        << text.out;
    const cli_test::ToolResult json =
        cli_test::RunTool({"info", "--json", Sample(GetParam().file)});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto video = nlohmann::json::parse(json.out)["video"];
    // JSON carries FFmpeg's name, such as "hevc", where the text line says "H.265".
    EXPECT_EQ(video["codec"], GetParam().codecName);
    EXPECT_EQ(video["width"], 640);
    EXPECT_EQ(video["height"], 360);
}

// The last argument names each case by its `name` field instead of its index; the names must be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(Samples, SampleVideoTest, ::testing::ValuesIn(kSamples),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

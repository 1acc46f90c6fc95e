// One table of ranges through every command that lists, extracts, exports,
// pictures or plays frames, on each sample recording: a minute at 25 frames
// a second in sections of 20 s at 0, 20 and 55 s, a gap from 40 to 55 s.
// Each command's first and last frame is held against the frames that the
// whole file's listing puts in the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MediaFile.h"
#include "RecordingWriter.h"
#include "ToolRunner.h"
#include "reader/RecordIndex.h"

namespace {

using cli_test::Lines;

struct Listed {
    long long frame = 0;  // from 1
    long long offset = 0;
    long long unixMs = 0;
    int videoLength = 0;
    bool key = false;
    std::string time;  // ISO 8601 in local time
};

std::string Sample(const char* name) { return std::string(LOCALPLAYER_SAMPLES) + "/" + name; }

// The samples' times are written for the build's time zone, which the
// tests share.
cli_test::ToolResult RunHere(const std::vector<std::string>& args) {
    return cli_test::RunTool(args, {});
}

std::vector<Listed> ListWholeFile(const std::string& path) {
    const cli_test::ToolResult r = RunHere({"frames", "--json", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Listed> frames;
    std::vector<std::string> lines = Lines(r.out);
    lines.pop_back();  // the totals
    for (const std::string& line : lines) {
        const auto row = nlohmann::json::parse(line);
        frames.push_back({row["frame"], row["offset"],
                          row["timeSec"].get<long long>() * 1000 + row["timeMs"].get<long long>(),
                          row["videoLength"], row["keyFrame"], row["time"]});
    }
    return frames;
}

// The video bytes are read from 24 bytes past the record's offset, straight from the recording, so
// the expected payloads do not pass through the tool under test.
std::vector<unsigned char> VideoOf(const std::string& path, const Listed& f) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(f.offset + 24);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(f.videoLength));
    in.read(reinterpret_cast<char*>(bytes.data()), f.videoLength);
    return bytes;
}

// Binary mode keeps the bytes as they are, which matters because payloads are compared through
// this too.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The wall-clock time an export stamps for frame `f`, as FFmpeg reads it.
std::string CreationTime(const Listed& f) {
    const auto t = static_cast<std::time_t>(f.unixMs / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64] = {};
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    // Continues where strftime stopped. The milliseconds are padded to three digits and followed
    // by three zeros to make microseconds: 1705305610520 becomes 2024-01-15T08:00:10.520000Z.
    std::snprintf(text + length, sizeof text - length, ".%03lld000Z", f.unixMs % 1000);
    return text;
}

// "2024-01-15_08-00-10.520.png" of "2024-01-15T08:00:10.520+00:00".
std::string PictureName(const Listed& f) {
    // The first 23 characters are the date, the T and the time down to milliseconds; the zone
    // offset after them is dropped.
    std::string name = f.time.substr(0, 23);
    std::replace(name.begin(), name.end(), 'T', '_');
    std::replace(name.begin(), name.end(), ':', '-');
    return name + ".png";
}

// One range as the command line gives it, beside the same range as milliseconds for picking frames
// from the listing. Where an error is given, both bounds stay 0 and are not used.
struct RangeCase {
    const char* name;
    std::vector<std::string> range;
    long long fromMs;  // after the first frame; the range's bounds
    long long toMs;
    const char* error;  // empty for a range that holds frames
};

// Frames lie 40 ms apart, so the bounds decide exact counts. From 10.5 s for 0.1 s holds the
// frames at 10.520 and 10.560, while the one at 10.600 is left out. Across the gap, 12 frames from
// 39.520 and 13 from 55.000 make 25. For the range up to the end, 1000000 is simply later than the
// last frame at 74.960 s.
const RangeCase kCases[] = {
    {"inside a section", {"--from", "5", "--to", "6"}, 5000, 6000, ""},
    {"across the gap", {"--from", "39.5", "--to", "55.5"}, 39500, 55500, ""},
    {"between two frames", {"--from", "10.5", "-t", "1"}, 10500, 11500, ""},
    {"-t exact", {"--from", "10.5", "-t", "0.1"}, 10500, 10600, ""},
    {"up to the end", {"--from", "1:14.5"}, 74500, 1000000, ""},
    {"inside the gap",
     {"--from", "45", "--to", "50"},
     0,
     0,
     "no frame from 2024-01-15 08:00:45.000 to before 2024-01-15 08:00:50.000: it lies in the gap "
     "between the frame at 2024-01-15 08:00:39.960 and the next, at 08:00:55.000"},
    {"beyond the end",
     {"--from", "80"},
     0,
     0,
     "no frame at or after 2024-01-15 08:01:20.000: the frames span 2024-01-15 08:00:00.000 .. "
     "08:01:14.960"},
};

// Runs each test once for each sample file name. GoogleTest builds a new fixture object for every
// test, so the listings are static to outlive it, while the temporary folder belongs to one test.
class RangeTableTest : public ::testing::TestWithParam<const char*> {
protected:
    static void TearDownTestSuite() { s_listings.clear(); }

    std::string Path() const { return Sample(GetParam()); }
    std::string Codec() const {
        // The codec is told from the file name alone, so a new H.265 sample needs "h265" in its
        // name.
        return std::string(GetParam()).find("h265") != std::string::npos ? "hevc" : "h264";
    }

    // The whole file's listing, made once for each sample.
    const std::vector<Listed>& Frames() const {
        // A std::map keeps its elements in place when others are added, so the returned reference
        // stays valid until the suite's teardown clears the map.
        auto found = s_listings.find(GetParam());
        if (found == s_listings.end()) {
            found = s_listings.emplace(GetParam(), ListWholeFile(Path())).first;
        }
        return found->second;
    }

    // The frames of the whole listing inside the case's range.
    std::vector<Listed> Expected(const RangeCase& c) const {
        // Bounds count from the first frame's time; the start is inclusive and the end exclusive.
        const long long zero = Frames().front().unixMs;
        std::vector<Listed> in;
        for (const Listed& f : Frames()) {
            if (f.unixMs >= zero + c.fromMs && f.unixMs < zero + c.toMs) {
                in.push_back(f);
            }
        }
        return in;
    }

    // Takes the arguments by value and adds the range at the end, after the path and the command's
    // own options.
    static std::vector<std::string> With(std::vector<std::string> args, const RangeCase& c) {
        args.insert(args.end(), c.range.begin(), c.range.end());
        return args;
    }

    // An empty range: exit 1 with the one message, and no output left.
    void ExpectRefused(const cli_test::ToolResult& r, const RangeCase& c) {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        // The whole of the error output is compared, so an extra warning or a second message fails
        // as well.
        EXPECT_EQ(r.err, "localplayer: " + Path() + ": " + c.error + "\n");
        // The folder itself may exist, because Out makes it before the command runs; what counts
        // is that nothing was left in it.
        EXPECT_TRUE(!std::filesystem::exists(m_dir.Path("out")) ||
                    std::filesystem::is_empty(m_dir.Path("out")));
    }

    // Creates the parent folder only. The named file or folder is left for the command to make.
    std::string Out(const char* name) {
        std::filesystem::create_directories(m_dir.Path("out"));
        return (m_dir.Path("out") / name).string();
    }

    void TearDown() override { std::filesystem::remove_all(m_dir.Path("out")); }

    static std::map<std::string, std::vector<Listed>> s_listings;
    fixtures::TempDir m_dir;
};

std::map<std::string, std::vector<Listed>> RangeTableTest::s_listings;

// The other tests take their expected frames from the tool's own listing, so this one ties that
// listing to RecordIndex. The 1500 frames are 60 s at 25 a second.
TEST_P(RangeTableTest, TheWholeListingIsTheRecordIndex) {
    const std::vector<RecordInfo> records = RecordIndex(Path()).ReadAll();
    const std::vector<Listed>& frames = Frames();
    ASSERT_EQ(frames.size(), 1500u);
    ASSERT_EQ(records.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].frame, static_cast<long long>(i) + 1);
        EXPECT_EQ(frames[i].offset, records[i].offset);
        EXPECT_EQ(frames[i].unixMs, records[i].TimeMs());
    }
}

TEST_P(RangeTableTest, FramesListsTheRangeWithTheRecordingsNumbers) {
    for (const RangeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const cli_test::ToolResult r = RunHere(With({"frames", "--json", Path()}, c));
        // An empty error text marks a range that holds frames.
        if (*c.error != '\0') {
            ExpectRefused(r, c);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<Listed> expected = Expected(c);
        std::vector<std::string> lines = Lines(r.out);
        // The last line holds totals and is no frame.
        lines.pop_back();
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto row = nlohmann::json::parse(lines[i]);
            // Numbers count from the start of the recording, not of the range: from 5 s the first
            // row is frame 126, as 5000 / 40 = 125 frames come before it.
            EXPECT_EQ(row["frame"], expected[i].frame);
            EXPECT_EQ(row["offset"], expected[i].offset);
        }
    }
}

TEST_P(RangeTableTest, ExtractWritesTheRangesPayloads) {
    for (const RangeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string video = Out("v.bin");
        const cli_test::ToolResult r = RunHere(With({"extract", Path(), "--video", video}, c));
        if (*c.error != '\0') {
            ExpectRefused(r, c);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The file must be the payloads joined end to end in listing order, with nothing between
        // them.
        std::string payloads;
        for (const Listed& f : Expected(c)) {
            const std::vector<unsigned char> bytes = VideoOf(Path(), f);
            payloads.append(bytes.begin(), bytes.end());
        }
        EXPECT_EQ(ReadAll(video), payloads);
        // Searching back from position 0 can match only there, so this asks whether the message
        // begins with the count.
        EXPECT_EQ(r.err.rfind("wrote " + std::to_string(Expected(c).size()) + " frames", 0), 0u)
            << r.err;
        // Each case must start with an empty output folder, or a refused range later in the table
        // would find this file and fail.
        std::filesystem::remove(video);
    }
}

TEST_P(RangeTableTest, ExportStartsAtTheKeyFrameBeforeAndEndsBeforeTheEnd) {
    for (const RangeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string clip = Out("clip.mkv");
        const cli_test::ToolResult r = RunHere(With({"export", Path(), "-o", clip}, c));
        if (*c.error != '\0') {
            ExpectRefused(r, c);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<Listed> expected = Expected(c);
        // A clip starts with a key frame: the one at or before the first.
        const std::vector<Listed>& frames = Frames();
        // Finds the range's first frame in the whole listing by number, so that the walk back
        // below can leave the range.
        auto first = std::find_if(frames.begin(), frames.end(), [&](const Listed& f) {
            return f.frame == expected.front().frame;
        });
        // This has no check against the beginning, so it relies on a key frame at or before the
        // range's first frame.
        while (!first->key) {
            --first;
        }
        // Frame numbers start at 1, so adding the last frame's number to begin() gives one past
        // it: frame 150 has index 149.
        const auto end = frames.begin() + expected.back().frame;
        std::vector<std::vector<uint8_t>> payloads;
        for (auto f = first; f != end; ++f) {
            payloads.push_back(VideoOf(Path(), *f));
        }
        const cli_test::MediaFile file = cli_test::ReadMediaFile(clip);
        // The stamp belongs to the first frame written, which is the key frame and may be earlier
        // than --from.
        EXPECT_EQ(file.creationTime, CreationTime(*first));
        ASSERT_EQ(file.video.size(), 1u);
        EXPECT_EQ(file.video[0].packets.size(), payloads.size());
        // Decoding the recording's payloads and comparing pictures checks the content of the clip,
        // where the packet count alone would not.
        EXPECT_EQ(file.video[0].pictures, cli_test::DecodePictures(Codec(), payloads));
        // The note about starting earlier has to appear exactly when the range's first frame is
        // not a key frame.
        EXPECT_EQ(r.err.find("before --from") != std::string::npos, !expected.front().key) << r.err;
        std::filesystem::remove(clip);
    }
}

TEST_P(RangeTableTest, SnapshotEveryFramePicturesTheRange) {
    for (const RangeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Out("pictures");
        const cli_test::ToolResult r =
            RunHere(With({"snapshot", Path(), "--every", "40ms", "-o", folder}, c));
        if (*c.error != '\0') {
            ExpectRefused(r, c);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order. The names begin with date and time, so
        // sorting them gives the order of the listing.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (const Listed& f : Expected(c)) {
            expected.push_back(PictureName(f));
        }
        EXPECT_EQ(names, expected);
        std::filesystem::remove_all(folder);
    }
}

TEST_P(RangeTableTest, PlayCountsTheRangesFramesByTheirNumbers) {
    for (const RangeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const cli_test::ToolResult r =
            RunHere(With({"play", "--no-window", "--autoexit", "--speed", "max", Path()}, c));
        if (*c.error != '\0') {
            ExpectRefused(r, c);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<Listed> expected = Expected(c);
        const std::vector<std::string> lines = Lines(r.err);
        // At least the first frame's status line and the closing line are needed, as front and
        // back are read below.
        ASSERT_GE(lines.size(), 2u) << r.err;
        // Characters 11 to 22 of the ISO time are the clock time with milliseconds, such as
        // 08:00:05.000.
        const std::string firstTime = expected.front().time.substr(11, 12);
        EXPECT_EQ(lines.front().rfind(firstTime + "  ", 0), 0u) << r.err;
        // The spaces on both sides keep frame 126 from matching inside a longer number.
        EXPECT_NE(lines.front().find("  frame " + std::to_string(expected.front().frame) + "  "),
                  std::string::npos)
            << r.err;
        const std::string lastTime =
            expected.back().time.substr(0, 10) + " " + expected.back().time.substr(11, 12);
        // The count covers the range alone, while the last frame keeps its number in the
        // recording: from 5 to 6 s that is 25 frames played, ending with frame 150.
        EXPECT_EQ(lines.back(), "end: " + std::to_string(expected.size()) +
                                    " frames played, the last frame " +
                                    std::to_string(expected.back().frame) + " at " + lastTime);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RangeTableTest,
                         ::testing::Values("sample.qrd", "sample-h265.qrd", "sample.kt7"),
                         [](const auto& param) {
                             // "qrd", "h265_qrd", "kt7"
                             std::string name = std::string(param.param).substr(7);
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the dot has to go. Both "sample." and "sample-" are 7
                             // characters long, which is why one cut fits all the files.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace

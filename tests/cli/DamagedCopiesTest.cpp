// One table of damaged copies of the samples, as failing disks, cut-off
// copies and recorders that lost power leave them: for each, the frames
// that check, frames, export and snapshot recover with and without
// --salvage (by count and by the checksum of their payloads against the
// intact copy; the exported file's by ffprobe, the snapshot against FFmpeg's
// decoding of the intact frame), the damaged spans that check reports and
// the exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "DamagedCopy.h"
#include "RecordingWriter.h"
#include "ReferencePicture.h"
#include "ToolRunner.h"

namespace {

using cli_test::RunTool;
using Json = nlohmann::json;

constexpr std::int64_t kHeaderBytes = 24;  // of a frame record
constexpr std::int64_t kDiskBlock = 4096;

std::string Sample(const std::string& name) {
    return std::string(LOCALPLAYER_SAMPLES) + "/" + name;
}

fixtures::Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return fixtures::Bytes(
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// FNV-1a over the record's payloads.
std::uint64_t Checksum(const fixtures::Bytes& file, std::int64_t from, std::int64_t length) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::int64_t i = from; i < from + length; ++i) {
        hash = (hash ^ file[static_cast<size_t>(i)]) * 1099511628211ULL;
    }
    return hash;
}

struct Listed {
    std::int64_t offset = 0;
    std::int64_t length = 0;  // of the payloads
    long long timeMs = 0;
    std::uint64_t checksum = 0;
};

// The frames that `frames --json` lists, with their payloads' checksums in `file`.
std::vector<Listed> ListedFrames(const std::string& output, const fixtures::Bytes& file) {
    std::vector<Listed> frames;
    for (const std::string& line : cli_test::Lines(output)) {
        const Json row = Json::parse(line);
        if (!row.contains("offset")) continue;
        Listed f;
        f.offset = row["offset"];
        f.length = row["videoLength"].get<std::int64_t>() + row["audioLength"].get<std::int64_t>();
        f.timeMs = row["timeSec"].get<long long>() * 1000 + row["timeMs"].get<long long>();
        f.checksum = Checksum(file, f.offset + kHeaderBytes, f.length);
        frames.push_back(f);
    }
    return frames;
}

// How many of `intact` come back in `listed` with their time and payloads.
long long Recovered(const std::vector<Listed>& intact, const std::vector<Listed>& listed) {
    std::multimap<std::pair<long long, std::uint64_t>, int> wanted;
    for (const Listed& f : intact) wanted.emplace(std::make_pair(f.timeMs, f.checksum), 0);
    long long found = 0;
    for (const Listed& f : listed) {
        const auto it = wanted.find({f.timeMs, f.checksum});
        if (it == wanted.end()) continue;
        wanted.erase(it);
        ++found;
    }
    return found;
}

// The damage, in the intact copy's bytes: [from, to), which the records
// crossing it lose.
struct Damage {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

long long IntactFrames(const std::vector<Listed>& frames, const Damage& d) {
    return std::count_if(frames.begin(), frames.end(), [&](const Listed& f) {
        return f.offset + kHeaderBytes + f.length <= d.from || f.offset >= d.to;
    });
}

struct Expected {
    int check = 0;  // exit codes
    int frames = 0;
    int exportCode = 0;
    int snapshot = 0;
    long long recovered = 0;         // frames listed whole
    std::vector<std::string> spans;  // the kinds check reports, in file order
    long long exported = 0;          // video packets in the exported file; 0 without one
};

// The video packets of a media file, as ffprobe counts them.
long long VideoPackets(const std::string& path) {
    const std::string command =
        "ffprobe -v error -select_streams v -count_packets "
        "-show_entries stream=nb_read_packets -of csv=p=0 '" +
        path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? std::atoll(line) : -1;
}

// Where `snapshot --at 10` lands in the intact copy: the first picture 10 s
// after the first one.
size_t AtTenSeconds(const std::vector<cli_test::ListedFrame>& frames) {
    long long first = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].videoLength < 50) continue;
        if (first < 0) first = frames[i].timeMs;
        if (frames[i].timeMs >= first + 10000) return i;
    }
    return frames.size();
}

struct Row {
    std::string name;
    std::string sample;
    fixtures::Bytes bytes;
    Damage damage;
    Expected plain;
    Expected salvage;
};

class DamagedCopiesTest : public ::testing::Test {
protected:
    struct Intact {
        fixtures::Bytes bytes;
        std::vector<Listed> frames;
        // FFmpeg's decoding of the picture `snapshot --at 10` takes.
        test_support::RgbImage atTen;
    };

    static void SetUpTestSuite() {
        for (const char* name : {"sample.qrd", "sample.kt7"}) {
            Intact& intact = s_intact[name];
            intact.bytes = ReadAll(Sample(name));
            intact.frames =
                ListedFrames(RunTool({"frames", "--json", Sample(name)}).out, intact.bytes);
            const auto listed = cli_test::ListFrames(Sample(name));
            intact.atTen = cli_test::DecodeFrame(Sample(name), listed, AtTenSeconds(listed));
        }
    }

    static const Intact& Of(const std::string& sample) { return s_intact.at(sample); }
    static std::int64_t RecordAt(const std::string& sample, size_t number) {
        return Of(sample).frames.at(number - 1).offset;
    }
    // Where `tag` first appears in the sample's bytes.
    static std::int64_t TagAt(const std::string& sample, const std::string& tag) {
        const auto& v = Of(sample).bytes.vector();
        return std::search(v.begin(), v.end(), tag.begin(), tag.end()) - v.begin();
    }

    static std::map<std::string, Intact> s_intact;
    fixtures::TempDir m_dir;
};

std::map<std::string, DamagedCopiesTest::Intact> DamagedCopiesTest::s_intact;

// What each command makes of `path`, with --salvage or without; `psnr`:
// the snapshot's against FFmpeg's decoding of the intact copy.
Expected Observe(const std::string& path, const fixtures::Bytes& bytes,
                 const std::vector<Listed>& intact, const test_support::RgbImage& atTen,
                 bool salvage, const fixtures::TempDir& dir, double& psnr) {
    const auto args = [salvage](std::vector<std::string> a) {
        if (salvage) a.insert(a.begin() + 1, "--salvage");
        return a;
    };
    Expected seen;
    const cli_test::ToolResult check = RunTool(args({"check", "--json", path}));
    seen.check = check.exitCode;
    if (const Json report = Json::parse(check.out, nullptr, false); report.is_object()) {
        for (const Json& span : report.value("damagedSpans", Json::array())) {
            seen.spans.push_back(span["kind"]);
        }
    }
    const cli_test::ToolResult frames = RunTool(args({"frames", "--json", path}));
    seen.frames = frames.exitCode;
    seen.recovered = Recovered(intact, ListedFrames(frames.out, bytes));
    const std::string video = dir.Path("out.mkv").string();
    std::filesystem::remove(video);
    seen.exportCode = RunTool(args({"export", path, "-o", video, "-y"})).exitCode;
    seen.exported = std::filesystem::exists(video) ? VideoPackets(video) : 0;
    const std::string picture = dir.Path("out.png").string();
    std::filesystem::remove(picture);
    seen.snapshot = RunTool(args({"snapshot", path, "--at", "10", "-o", picture, "-y"})).exitCode;
    psnr = std::filesystem::exists(picture) ? cli_test::ReadPictureFile(picture).Psnr(atTen) : 0;
    return seen;
}

std::string Spans(const std::vector<std::string>& kinds) {
    std::string text;
    for (const std::string& kind : kinds) text += (text.empty() ? "" : ", ") + kind;
    return text.empty() ? "none" : text;
}

TEST_F(DamagedCopiesTest, EveryCopyGivesBackItsIntactFrames) {
    const fixtures::Bytes& qrd = Of("sample.qrd").bytes;
    const fixtures::Bytes& kt7 = Of("sample.kt7").bytes;
    const std::int64_t q2 = RecordAt("sample.qrd", 2);
    const std::int64_t k2 = RecordAt("sample.kt7", 2);
    const std::int64_t fileInfo = TagAt("sample.qrd", "F_IF");
    const std::int64_t cut = RecordAt("sample.qrd", 700) + 100;
    const std::int64_t zeros = RecordAt("sample.qrd", 300) + 10;
    const std::int64_t kZeros = RecordAt("sample.kt7", 900) + 10;
    const std::int64_t block = 200 * kDiskBlock;
    const std::int64_t flip = RecordAt("sample.qrd", 10) + kHeaderBytes + 100;
    const auto size = [](const fixtures::Bytes& b) { return static_cast<std::int64_t>(b.size()); };
    using S = std::vector<std::string>;
    const S none;
    const std::string skipped = "no sound record";
    const std::string description = "description unreadable";
    const Row rows[] = {
        {"record 2's header overwritten (.qrd)",
         "sample.qrd",
         fixtures::Overwritten(qrd, static_cast<size_t>(q2), kHeaderBytes),
         {q2, q2 + kHeaderBytes},
         {1, 0, 0, 0, 1499, S{skipped}, 1499},
         {1, 0, 0, 0, 1499, S{skipped}, 1499}},
        {"record 2's header overwritten (.kt7)",
         "sample.kt7",
         fixtures::Overwritten(kt7, static_cast<size_t>(k2), kHeaderBytes),
         {k2, k2 + kHeaderBytes},
         {1, 0, 0, 0, 1499, S{skipped}, 1499},
         {1, 0, 0, 0, 1499, S{skipped}, 1499}},
        {"the file's chunk headers overwritten",
         "sample.qrd",
         fixtures::Overwritten(qrd, 0, 200),
         {0, 200},
         {1, 1, 1, 1, 0, none, 0},
         {1, 0, 0, 0, 1500, S{description}, 1500}},
        {"the F_IF chunk's header overwritten",
         "sample.qrd",
         fixtures::Overwritten(qrd, static_cast<size_t>(fileInfo), 8),
         {fileInfo, fileInfo + 8},
         {1, 1, 1, 1, 0, none, 0},
         {1, 0, 0, 0, 1500, S{description}, 1500}},
        // The section count lies in the text's bytes: the garbled table
        // puts the first record amid the records.
        {"the .kt7 header's time text overwritten",
         "sample.kt7",
         fixtures::Overwritten(kt7, 16, 45),
         {16, 61},
         {1, 0, 1, 1, 1493, S{skipped, skipped}, 0},
         {1, 0, 0, 0, 1500, S{description}, 1500}},
        {"the section table garbled",
         "sample.kt7",
         fixtures::Overwritten(kt7, 57, 3 * 14),
         {57, 57 + 3 * 14},
         {1, 0, 0, 0, 1500, none, 1500},
         {1, 0, 0, 0, 1500, none, 1500}},
        {"a record cut in the middle",
         "sample.qrd",
         fixtures::WithoutRange(qrd, static_cast<size_t>(cut),
                                static_cast<size_t>(size(qrd) - cut)),
         {cut, size(qrd)},
         {1, 0, 0, 0, 699, S{"cut off"}, 699},
         {1, 0, 0, 0, 699, S{"cut off"}, 699}},
        {"a run of zero bytes (.qrd)",
         "sample.qrd",
         fixtures::Zeroed(qrd, static_cast<size_t>(zeros), 20000),
         {zeros, zeros + 20000},
         {1, 0, 0, 0, 1493, S{skipped}, 1493},
         {1, 0, 0, 0, 1493, S{skipped}, 1493}},
        // A header whose first 10 bytes survive reads as a record of 1970,
        // far outside the recording's span: damage, not a frame.
        {"a run of zero bytes (.kt7)",
         "sample.kt7",
         fixtures::Zeroed(kt7, static_cast<size_t>(kZeros), 20000),
         {kZeros, kZeros + 20000},
         {1, 0, 0, 0, 1493, S{skipped}, 1493},
         {1, 0, 0, 0, 1493, S{skipped}, 1493}},
        // The record that lost the block runs over the three after it, and
        // what follows it is no record: both readings take them from inside it.
        {"a block missing, as a failing disk gives it",
         "sample.qrd",
         fixtures::WithoutRange(qrd, static_cast<size_t>(block), kDiskBlock),
         {block, block + kDiskBlock},
         {1, 0, 0, 0, 1499, S{skipped}, 1499},
         {1, 0, 0, 0, 1499, S{skipped}, 1499}},
        // What does not decode is check --decode's to find.
        {"payload bits flipped (the structure is sound)",
         "sample.qrd",
         fixtures::Flipped(qrd, static_cast<size_t>(flip), 16),
         {flip, flip + 16},
         {0, 0, 0, 0, 1499, none, 1500},
         {0, 0, 0, 0, 1499, none, 1500}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_dir.Write("damaged" + row.sample.substr(6), row.bytes);
        const std::vector<Listed>& intact = Of(row.sample).frames;
        const long long intactFrames = IntactFrames(intact, row.damage);
        for (const bool salvage : {false, true}) {
            const Expected& want = salvage ? row.salvage : row.plain;
            double psnr = 0;
            const Expected seen =
                Observe(path, row.bytes, intact, Of(row.sample).atTen, salvage, m_dir, psnr);
            std::cout << row.name << (salvage ? ", --salvage" : "") << ": recovered "
                      << seen.recovered << " of " << intactFrames
                      << " intact frames; spans: " << Spans(seen.spans) << "; exit codes check "
                      << seen.check << ", frames " << seen.frames << ", export " << seen.exportCode
                      << " (" << seen.exported << " video frames), snapshot " << seen.snapshot
                      << " (" << psnr << " dB)\n";
            EXPECT_EQ(seen.check, want.check) << salvage;
            EXPECT_EQ(seen.frames, want.frames) << salvage;
            EXPECT_EQ(seen.exportCode, want.exportCode) << salvage;
            EXPECT_EQ(seen.snapshot, want.snapshot) << salvage;
            EXPECT_EQ(seen.recovered, want.recovered) << salvage;
            EXPECT_EQ(seen.spans, want.spans) << salvage;
            EXPECT_EQ(seen.exported, want.exported) << salvage;
            if (seen.snapshot == 0) {
                EXPECT_GT(psnr, 40) << salvage;
            }
        }
    }
}

}  // namespace

namespace {

// The span of an overwritten record header, in text and JSON: its bytes,
// the frames on either side and the one frame it held; and the section
// table that no frame lies in is damage, not a note alone.
TEST_F(DamagedCopiesTest, CheckNamesEachDamagedSpan) {
    const std::int64_t second = RecordAt("sample.qrd", 2);
    const std::int64_t third = RecordAt("sample.qrd", 3);
    const std::string path = m_dir.Write(
        "header.qrd", fixtures::Overwritten(Of("sample.qrd").bytes, static_cast<size_t>(second),
                                            static_cast<size_t>(kHeaderBytes)));
    const Json report = Json::parse(RunTool({"check", "--json", path}).out);
    ASSERT_EQ(report["damagedSpans"].size(), 1u) << report.dump(2);
    const Json& span = report["damagedSpans"][0];
    EXPECT_EQ(span["kind"], "no sound record");
    EXPECT_EQ(span["fromOffset"], second);
    EXPECT_EQ(span["toOffset"], third);
    EXPECT_EQ(span["bytes"], third - second);
    EXPECT_EQ(span["lastFrameBefore"]["frame"], 1);
    EXPECT_EQ(span["firstFrameAfter"]["offset"], third);
    EXPECT_EQ(span["framesLost"], 1);
    const cli_test::ToolResult text = RunTool({"check", path});
    EXPECT_NE(text.out.find("damaged     bytes " + std::to_string(second) + " to " +
                            std::to_string(third) + " (" + std::to_string(third - second) +
                            " bytes, no sound record), 2024-01-15 08:00:00.000 .. "
                            "2024-01-15 08:00:00.080, about 1 frame(s) lost"),
              std::string::npos)
        << text.out;

    const std::string table =
        m_dir.Write("table.kt7", fixtures::Overwritten(Of("sample.kt7").bytes, 57, 3 * 14));
    const cli_test::ToolResult garbled = RunTool({"check", table});
    EXPECT_EQ(garbled.exitCode, 1);
    EXPECT_NE(garbled.out.find("result      damaged: the section table is unreadable"),
              std::string::npos)
        << garbled.out;
    EXPECT_EQ(garbled.out.find("result      sound"), std::string::npos);
    // The decode check walks the records that salvage finds.
    const cli_test::ToolResult decoded =
        RunTool({"check", "--decode", "--salvage", "--json", path});
    EXPECT_NE(decoded.exitCode, 2) << decoded.err;
    EXPECT_GT(Json::parse(decoded.out)["decode"]["videoFrames"], 0) << decoded.out;
}

}  // namespace

namespace {

// Without the description the span comes from the records' own times, so a
// date with its time names the frame there in every command that salvages.
TEST_F(DamagedCopiesTest, SalvageTakesDatesWithinTheRecordsSpan) {
    const std::string path =
        m_dir.Write("chunks.qrd", fixtures::Overwritten(Of("sample.qrd").bytes, 0, 200));
    const std::string at = "2024-01-15T08:00:10.000+00:00";
    const cli_test::ToolResult frames = RunTool(
        {"frames", "--salvage", "--json", path, "--from", at, "--to", "2024-01-15T08:00:11Z"});
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    const std::vector<Listed> listed = ListedFrames(frames.out, Of("sample.qrd").bytes);
    ASSERT_EQ(listed.size(), 25u);
    EXPECT_EQ(listed.front().offset, Of("sample.qrd").frames.at(250).offset);
    const std::string video = m_dir.Path("dated.mkv").string();
    EXPECT_EQ(RunTool({"export", "--salvage", path, "--from", at, "-t", "1", "-o", video}).exitCode,
              0);
    EXPECT_EQ(VideoPackets(video), 25);
    const std::string picture = m_dir.Path("dated.png").string();
    EXPECT_EQ(RunTool({"snapshot", "--salvage", path, "--at", at, "-o", picture}).exitCode, 0);
    EXPECT_GT(cli_test::ReadPictureFile(picture).Psnr(Of("sample.qrd").atTen), 40);
}

}  // namespace

namespace {

// --every and --sheet with --salvage take the pictures of the intact copy's
// times from a copy that does not open, each close to the intact copy's own.
TEST_F(DamagedCopiesTest, SalvageTakesEveryAndSheetPicturesOfTheIntactTimes) {
    const std::string path =
        m_dir.Write("chunks.qrd", fixtures::Overwritten(Of("sample.qrd").bytes, 0, 200));
    const std::string intact = m_dir.Path("intact").string();
    const std::string salvaged = m_dir.Path("salvaged").string();
    ASSERT_EQ(RunTool({"snapshot", Sample("sample.qrd"), "--every", "10", "-o", intact}).exitCode,
              0);
    EXPECT_EQ(RunTool({"snapshot", path, "--every", "10", "-o", salvaged}).exitCode, 1);
    const cli_test::ToolResult every =
        RunTool({"snapshot", "--salvage", path, "--every", "10", "-o", salvaged});
    ASSERT_EQ(every.exitCode, 0) << every.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(intact)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 7u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::filesystem::path taken = std::filesystem::path(salvaged) / name;
        ASSERT_TRUE(std::filesystem::exists(taken));
        EXPECT_GT(
            cli_test::ReadPictureFile(taken.string())
                .Psnr(cli_test::ReadPictureFile((std::filesystem::path(intact) / name).string())),
            40);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(salvaged),
                            std::filesystem::directory_iterator()),
              7);

    const std::string sheet = m_dir.Path("intact.png").string();
    const std::string salvagedSheet = m_dir.Path("salvaged.png").string();
    ASSERT_EQ(RunTool({"snapshot", Sample("sample.qrd"), "--sheet", sheet}).exitCode, 0);
    const cli_test::ToolResult composed =
        RunTool({"snapshot", "--salvage", path, "--sheet", salvagedSheet});
    ASSERT_EQ(composed.exitCode, 0) << composed.err;
    EXPECT_NE(composed.err.find("wrote a sheet of 14 pictures, 1320x848"), std::string::npos)
        << composed.err;
    EXPECT_GT(cli_test::ReadPictureFile(salvagedSheet).Psnr(cli_test::ReadPictureFile(sheet)), 35);
}

}  // namespace

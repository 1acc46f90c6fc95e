// The walk split among threads against the walk of one thread: the same
// records in the same order, on sound files, on damaged ones, and where the
// pieces begin on bytes that look like records (payloads that hold records
// of their own); and it ends where the caller ends it, with or without a
// piece ending at the same record.
#include "reader/SplitRecordWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "DamagedCopy.h"
#include "RecordingWriter.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;

constexpr int kT0 = 1705305600;
constexpr int kFrames = 3000;

// Pieces of 256 KiB or more after the first 64 KiB: a few thousand records
// are cut into four.
constexpr WalkPieces kSmallPieces{64 << 10, 256 << 10, 4};

FrameRecord Frame(int i, std::vector<uint8_t> video) {
    FrameRecord frame;
    frame.timeSec = kT0 + i / 25;
    frame.timeMs = static_cast<uint16_t>(i % 25 * 40);
    frame.keyFrame = i % 25 == 0 ? 1 : 0;
    frame.video = std::move(video);
    frame.audio = fixtures::Payload(i % 4 == 0 ? 160 : 0, 9);
    return frame;
}

// Records of 300 to 1,900 bytes of video; with `nested`, each payload is
// itself two records with times in the span, which a search from inside it
// takes for the run.
std::vector<FrameRecord> Frames(bool nested) {
    std::vector<FrameRecord> frames;
    for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> video = fixtures::Payload(300 + i % 17 * 100, static_cast<uint8_t>(i));
        if (nested) {
            Bytes inner;
            fixtures::AppendFrame(inner, Frame(i, fixtures::Payload(200, 3)));
            fixtures::AppendFrame(inner, Frame(i, fixtures::Payload(100 + i % 7 * 50, 4)));
            video = inner.vector();
        }
        frames.push_back(Frame(i, std::move(video)));
    }
    return frames;
}

Bytes Build(const std::vector<FrameRecord>& frames, fixtures::Layout* layout) {
    fixtures::ChunkedRecording chunked;
    chunked.sections = {{kT0, kT0 + kFrames / 25, 0, 0}};
    chunked.frames = frames;
    chunked.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildChunked(chunked, layout);
}

std::vector<std::int64_t> Offsets(const std::vector<RecordInfo>& records) {
    std::vector<std::int64_t> offsets;
    for (const RecordInfo& r : records) offsets.push_back(r.offset);
    return offsets;
}

std::vector<RecordInfo> WalkedAlone(const std::string& path) {
    RecordIndex index(path);
    return index.ReadAll();
}

struct Walked {
    std::vector<RecordInfo> records;
    std::size_t joined = 0;
};

// `endAt`: the offset of the record the caller ends at (-1: none);
// `mayEndAt`: those a piece may end at.
Walked WalkedSplit(const std::string& path, std::int64_t endAt,
                   const std::vector<std::int64_t>& mayEndAt) {
    RecordIndex index(path);
    index.ReadHeadersOnly();
    Walked walked;
    walked.joined = SplitRecordWalk::Walk(
        path, index,
        [&](const RecordInfo& r) {
            return std::find(mayEndAt.begin(), mayEndAt.end(), r.offset) != mayEndAt.end();
        },
        [&](const RecordInfo& r) {
            walked.records.push_back(r);
            return r.offset != endAt;
        },
        kSmallPieces);
    return walked;
}

bool Splits() { return std::thread::hardware_concurrency() > 1; }

TEST(SplitRecordWalkTest, GivesTheRecordsOfOneWalk) {
    fixtures::Layout layout;
    const Bytes sound = Build(Frames(false), &layout);
    const auto at = [&](std::size_t record) { return layout.frameOffsets[record]; };
    const struct {
        const char* name;
        Bytes bytes;
        bool joins;  // the run goes on with a piece's walk
    } cases[] = {
        {"sound", sound, true},
        {"nested_records", Build(Frames(true), nullptr), true},
        {"overwritten_blocks",
         fixtures::Overwritten(fixtures::Overwritten(sound, at(700) + 10, 3000), at(2200), 5000),
         true},
        {"zeros", fixtures::Zeroed(sound, at(1500), 20000), true},
        {"cut_short", fixtures::Truncated(sound, at(2900) + 30), true},
        {"one_piece", fixtures::Truncated(sound, at(100)), false},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(std::string(c.name) + ".qrd", c.bytes);
        const std::vector<RecordInfo> alone = WalkedAlone(path);
        ASSERT_GT(alone.size(), 10U);
        const Walked split = WalkedSplit(path, -1, {});
        EXPECT_EQ(Offsets(split.records), Offsets(alone));
        if (Splits()) {
            EXPECT_EQ(split.joined > 0, c.joins);
        }
    }
}

// The caller ends the walk inside a later piece, where that piece's walk
// ends too; at a record after one where a piece's walk ended but the caller
// went on; and at the last record.
TEST(SplitRecordWalkTest, EndsWhereTheCallerEndsIt) {
    fixtures::TempDir dir;
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "sound");
        const std::string path =
            dir.Write(nested ? "nested.qrd" : "sound.qrd", Build(Frames(nested), nullptr));
        const std::vector<std::int64_t> alone = Offsets(WalkedAlone(path));
        for (const std::size_t end : std::vector<std::size_t>{50, 1200, 2500, alone.size() - 1}) {
            SCOPED_TRACE(end);
            const std::vector<std::int64_t> prefix(alone.begin(), alone.begin() + end + 1);
            EXPECT_EQ(Offsets(WalkedSplit(path, alone[end], {alone[end]}).records), prefix);
            EXPECT_EQ(Offsets(WalkedSplit(path, alone[end], {alone[end / 2], alone[end]}).records),
                      prefix);
            EXPECT_EQ(Offsets(WalkedSplit(path, -1, {alone[end / 2], alone[end]}).records), alone);
        }
    }
}

}  // namespace

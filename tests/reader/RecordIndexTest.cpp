// The record index against the stream's own reading of the frames: the same
// records, at the offsets the fixture writer put them, and the same end on
// damaged copies, with the reason the run ended.
#include "reader/RecordIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DamagedCopy.h"
#include "RecordingWriter.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;
using fixtures::TempDir;

enum class Format { Chunked, Indexed };

const char* Extension(Format format) { return format == Format::Chunked ? ".qrd" : ".kt7"; }

constexpr int kT0 = 1705305600;

// Small and large records, key frames, audio alone, and video on both sides
// of the least that counts.
std::vector<FrameRecord> MixedFrames() {
    std::vector<FrameRecord> frames;
    for (int i = 0; i < 60; ++i) {
        FrameRecord frame;
        frame.videoParam1 = 352;
        frame.videoParam2 = 288;
        frame.timeSec = kT0 + i / 25;
        frame.timeMs = static_cast<uint16_t>(i % 25 * 40);
        const size_t video = i % 7 == 3 ? 0 : i % 11 == 5 ? 49 : i % 13 == 0 ? 40000 : 300;
        frame.video = fixtures::Payload(video, static_cast<uint8_t>(i));
        frame.audio = fixtures::Payload(i % 3 == 0 ? 160 : 0, 9);
        frame.keyFrame = i % 10 == 0 ? 1 : (i % 10 == 5 ? 2 : 0);
        frames.push_back(frame);
    }
    return frames;
}

Bytes Build(Format format, const std::vector<FrameRecord>& frames, fixtures::Layout* layout) {
    const std::vector<fixtures::Section> sections = {{kT0, kT0 + 10, 0, 0}};
    if (format == Format::Chunked) {
        fixtures::ChunkedRecording chunked;
        chunked.sections = sections;
        chunked.frames = frames;
        chunked.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        return fixtures::BuildChunked(chunked, layout);
    }
    fixtures::IndexedRecording indexed;
    indexed.sections = sections;
    indexed.frames = frames;
    indexed.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildIndexed(indexed, layout);
}

// What the stream's own ReadFrame gives, header by header.
std::vector<RecordInfo> StreamRecords(const std::string& path) {
    std::vector<RecordInfo> records;
    ZEB_FileStream stream;
    if (!stream.OpenFile(path.c_str())) return records;
    std::vector<char> buffer(MAX_FRAME_RECORD);
    for (;;) {
        int length = static_cast<int>(buffer.size());
        if (!stream.ReadFrame(buffer.data(), &length)) break;
        // Past a damaged record the read goes on at a later one.
        const std::int64_t offset = stream.GetPosition64() - length;
        records.push_back(RecordInfo::Of(
            offset, FrameHeader::Decode(reinterpret_cast<const unsigned char*>(buffer.data()))));
    }
    return records;
}

void ExpectSameRecords(const std::vector<RecordInfo>& index,
                       const std::vector<RecordInfo>& stream) {
    ASSERT_EQ(index.size(), stream.size());
    for (size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(index[i].offset, stream[i].offset) << "record " << i;
        EXPECT_EQ(index[i].TimeMs(), stream[i].TimeMs()) << "record " << i;
        EXPECT_EQ(index[i].videoLength, stream[i].videoLength) << "record " << i;
        EXPECT_EQ(index[i].audioLength, stream[i].audioLength) << "record " << i;
        EXPECT_EQ(index[i].keyFrame, stream[i].keyFrame) << "record " << i;
    }
}

class RecordIndexTest : public ::testing::TestWithParam<Format> {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        return m_dir.Write(name + Extension(GetParam()), bytes);
    }

    TempDir m_dir;
};

INSTANTIATE_TEST_SUITE_P(Formats, RecordIndexTest,
                         ::testing::Values(Format::Chunked, Format::Indexed),
                         [](const ::testing::TestParamInfo<Format>& param) {
                             return param.param == Format::Chunked ? "Chunked" : "Indexed";
                         });

TEST_P(RecordIndexTest, GivesEveryRecordAsTheStreamReadsIt) {
    const std::vector<FrameRecord> frames = MixedFrames();
    fixtures::Layout layout;
    const std::string path = Write("whole", Build(GetParam(), frames, &layout));
    RecordIndex index(path);
    ASSERT_TRUE(index.Located());
    EXPECT_EQ(index.FirstOffset(), static_cast<std::int64_t>(layout.framesStart));
    const std::vector<RecordInfo> records = index.ReadAll();
    EXPECT_EQ(index.End(), RunEnd::EndOfFile);
    EXPECT_EQ(index.EndOffset(), index.FileSize());
    ExpectSameRecords(records, StreamRecords(path));
    ASSERT_EQ(records.size(), frames.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].offset, static_cast<std::int64_t>(layout.frameOffsets[i]));
        EXPECT_EQ(records[i].videoParam1, 352);
        EXPECT_EQ(records[i].videoParam2, 288);
        // Only the flag 1 marks a key frame, and only 50 bytes of video count.
        EXPECT_EQ(records[i].CountedVideo(), frames[i].video.size() >= 50) << i;
        EXPECT_EQ(records[i].CountedKeyFrame(),
                  frames[i].keyFrame == 1 && frames[i].video.size() >= 50)
            << i;
    }
}

TEST_P(RecordIndexTest, ReadsARecordsVideoPayload) {
    const std::vector<FrameRecord> frames = MixedFrames();
    const std::string path = Write("payload", Build(GetParam(), frames, nullptr));
    RecordIndex index(path);
    const std::vector<RecordInfo> records = index.ReadAll();
    ASSERT_EQ(records.size(), frames.size());
    for (const size_t i : {0U, 3U, 13U, 59U}) {
        std::vector<unsigned char> payload;
        ASSERT_TRUE(index.ReadVideo(records[i], payload)) << i;
        EXPECT_EQ(payload, frames[i].video) << i;
    }
}

// Each damaged copy ends where the stream's reading stops, and says why; a
// record too long is passed over as the stream passes it.
TEST_P(RecordIndexTest, DamagedCopiesEndWhereTheStreamStops) {
    const std::vector<FrameRecord> frames = MixedFrames();
    fixtures::Layout layout;
    const Bytes whole = Build(GetParam(), frames, &layout);
    const auto at = [&](size_t record) { return layout.frameOffsets[record]; };
    std::vector<FrameRecord> tooLong = frames;
    tooLong[20].videoLengthField = MAX_FRAME_RECORD;
    struct Case {
        const char* name;
        Bytes bytes;
        RunEnd end;
        size_t records;
        // Where the run ends: the offset of this record, or the file's end.
        size_t endsAt;
        std::vector<std::pair<std::int64_t, std::int64_t>> skipped;
    } const cases[] = {
        {"cut_in_a_header", fixtures::Truncated(whole, at(30) + 10), RunEnd::CutOff, 30, 30, {}},
        {"cut_in_a_payload", fixtures::Truncated(whole, at(39) + 100), RunEnd::CutOff, 39, 39, {}},
        {"cut_after_a_record", fixtures::Truncated(whole, at(45)), RunEnd::EndOfFile, 45, 45, {}},
        {"too_long",
         Build(GetParam(), tooLong, nullptr),
         RunEnd::EndOfFile,
         frames.size() - 1,
         frames.size(),
         {{static_cast<std::int64_t>(at(20)), static_cast<std::int64_t>(at(21))}}},
        {"no_record", fixtures::Truncated(whole, at(0)), RunEnd::EndOfFile, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        RecordIndex index(path);
        ASSERT_TRUE(index.Located());
        const std::vector<RecordInfo> records = index.ReadAll();
        EXPECT_EQ(index.End(), c.end);
        EXPECT_EQ(records.size(), c.records);
        EXPECT_EQ(index.EndOffset(), c.endsAt < frames.size()
                                         ? static_cast<std::int64_t>(at(c.endsAt))
                                         : index.FileSize());
        EXPECT_EQ(index.Skipped(), c.skipped);
        ExpectSameRecords(records, StreamRecords(path));
        // The end is kept: asking again gives nothing more.
        EXPECT_FALSE(index.Next());
    }
}

// Salvage needs no description, tests each record's time against those
// before it, and takes the records that a damaged record's length runs over.
TEST_P(RecordIndexTest, SalvageFindsTheRecordsWithoutTheDescription) {
    const std::vector<FrameRecord> frames = MixedFrames();
    fixtures::Layout layout;
    const Bytes whole = Build(GetParam(), frames, &layout);
    const auto at = [&](size_t record) {
        return static_cast<std::int64_t>(layout.frameOffsets[record]);
    };
    std::vector<FrameRecord> of1970 = frames;
    of1970[30].timeSec = 100;
    // Record 20 claims to run 10 bytes into record 22.
    std::vector<FrameRecord> overrun = frames;
    overrun[20].videoLengthField = static_cast<uint32_t>(
        at(22) + 10 - at(20) - 24 - static_cast<std::int64_t>(frames[20].audio.size()));
    const auto all = [&] {
        std::vector<size_t> numbers(frames.size());
        for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = i;
        return numbers;
    };
    const auto without = [&](size_t left) {
        std::vector<size_t> numbers = all();
        numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(left));
        return numbers;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<size_t> records;  // of `frames`, in order
        std::vector<std::pair<std::int64_t, std::int64_t>> skipped;
    } const cases[] = {
        {"sound", whole, all(), {}},
        {"description_overwritten", fixtures::Overwritten(whole, 0, layout.framesStart), all(), {}},
        {"a_time_of_1970", Build(GetParam(), of1970, nullptr), without(30), {{at(30), at(31)}}},
        {"a_length_that_runs_over",
         Build(GetParam(), overrun, nullptr),
         without(20),
         {{at(20), at(21)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        RecordIndex index(path, RecordIndex::Mode::Salvage);
        ASSERT_TRUE(index.Located());
        EXPECT_TRUE(index.Salvaged());
        const std::vector<RecordInfo> records = index.ReadAll();
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const size_t n = c.records[i];
            EXPECT_EQ(records[i].offset, at(n)) << "record " << n;
            EXPECT_EQ(records[i].timeSec, frames[n].timeSec) << "record " << n;
            EXPECT_EQ(records[i].videoLength, static_cast<std::int64_t>(frames[n].video.size()));
        }
        EXPECT_EQ(index.End(), RunEnd::EndOfFile);
        EXPECT_EQ(index.Skipped(), c.skipped);
    }
    // Bytes that hold no record at all.
    RecordIndex noise(Write("noise", Bytes(fixtures::RandomBytes(100000, 5))),
                      RecordIndex::Mode::Salvage);
    EXPECT_FALSE(noise.Located());
    EXPECT_FALSE(noise.Next());
}

TEST_P(RecordIndexTest, WhatThePlayerCannotOpenIsUnreadable) {
    const Bytes notARecording = fixtures::Bytes(fixtures::Payload(40, 3));
    for (const std::string& path :
         {Write("junk", notARecording), m_dir.Path("missing").string() + Extension(GetParam())}) {
        RecordIndex index(path);
        EXPECT_FALSE(index.Located()) << path;
        EXPECT_FALSE(index.Next()) << path;
        EXPECT_EQ(index.End(), RunEnd::Unreadable) << path;
    }
}

// Records too large for the index to read ahead past, so that it reads the
// headers after the cut from the file that is shorter now.
TEST(RecordIndexCutTest, ARecordingCutShortUnderTheIndexEndsAsCutOff) {
    constexpr std::int64_t kPage = 4096;
    const TempDir dir;
    fixtures::ChunkedRecording recording;
    for (int i = 0; i < 400; ++i) {
        FrameRecord frame;
        frame.timeSec = kT0 + i / 25;
        frame.timeMs = static_cast<uint16_t>(i % 25 * 40);
        frame.video = fixtures::Payload(20000, static_cast<uint8_t>(i));
        frame.keyFrame = i % 25 == 0 ? 1 : 0;
        recording.frames.push_back(frame);
    }
    recording.sections = {{kT0, kT0 + 20, 0, 0}};
    fixtures::Layout layout;
    const std::string path = dir.Write("cut.qrd", fixtures::BuildChunked(recording, &layout));
    RecordIndex index(path);
    ASSERT_TRUE(index.Next());
    // A page boundary well past the first record and before the last.
    const auto cut = static_cast<std::int64_t>(layout.frameOffsets[200]) / kPage * kPage;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(cut));
    size_t records = 1;
    while (const auto r = index.Next()) {
        EXPECT_EQ(r->offset, static_cast<std::int64_t>(layout.frameOffsets[records]));
        ++records;
    }
    // The records before the cut are whole; the one across it may pass for
    // whole, as the file's size is the one it had when the index began.
    EXPECT_EQ(index.End(), RunEnd::CutOff);
    EXPECT_LE(records, 201U);
}

}  // namespace

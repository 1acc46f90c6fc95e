/*
 * Tests how ZEB_FileStream opens and reads recordings whose header is a fixed 57 bytes followed by
 * a table of 14-byte section entries. The first test varies the file length and the section count
 * around their limits, and the fixture-based tests build a recording, open it and compare the
 * getters' results with what was put in. The frames start directly after the table, at 57 + 14 *
 * count, which is also the position expected after a successful open.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "ScopedTimeZone.h"
#include "StreamTestSupport.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;
using fixtures::IndexedRecording;
using fixtures::Section;
using fixtures::TempDir;

// A header with count sections, cut or padded with zeros to fileSize bytes.
Bytes Indexed(int count, size_t fileSize) {
    // Gives a file of exactly fileSize bytes whatever the count says, so length and count can be
    // tested against each other. Indexed(3, 90) cuts a 99-byte header, while Indexed(100, 1471)
    // adds 14 zero bytes to one of 1457.
    IndexedRecording recording;
    recording.encoderType = 5;
    for (int i = 0; i < count; ++i) recording.sections.push_back({i, i + 1, 0, 0});
    Bytes bytes = fixtures::BuildIndexed(recording);
    if (bytes.size() > fileSize) return fixtures::Truncated(bytes, fileSize);
    return bytes.Zeros(fileSize - bytes.size());
}

Bytes WithCountByte(Bytes bytes, uint8_t count) {
    // The count is the last byte of the 57-byte header. Patching it leaves the table as it was,
    // which gives counts such as 0 or 101 that do not match the entries written.
    bytes.PatchU8(56, count);
    return bytes;
}

struct IndexedCase {
    const char* name;
    Bytes bytes;
    bool opens;
    int sectionCount = 0;
};

TEST(IndexedFormatTest, OpenChecksLengthAndSectionCount) {
    IndexedRecording arbitrary;
    // These 20 bytes hold the tag IQRD at offset 1, not at the start, so the file must still be
    // read as an indexed one.
    arbitrary.leading = {0xFF, 'I', 'Q', 'R', 'D', 0x00, 0x80, 0x7F, 1,  2,
                         3,    4,   5,   6,   7,   8,    9,    10,   11, 12};
    arbitrary.sections = {{1, 2, 71, 0}};
    // A count from 1 to 100 is accepted if the whole table fits: 3 sections need 57 + 3 * 14 = 99
    // bytes, so 98 fail. The files for 101 and 255 are 1471 and 3627 bytes, long enough for their
    // tables, so only the upper limit on the count can refuse them.
    const std::vector<IndexedCase> cases = {
        {"70 bytes", Indexed(1, 70), false},
        {"71 bytes", Indexed(1, 71), true, 1},
        {"count 0", WithCountByte(Indexed(1, 71), 0), false},
        {"count 3 in 90 bytes", Indexed(3, 90), false},
        {"count 3 in 98 bytes", Indexed(3, 98), false},
        {"count 3 in 99 bytes", Indexed(3, 99), true, 3},
        {"count 100", Indexed(100, 1457), true, 100},
        {"count 100 one byte short", Indexed(100, 1456), false},
        {"count 101", WithCountByte(Indexed(100, 1471), 101), false},
        {"count 255", WithCountByte(Indexed(100, 3627), 255), false},
        {"arbitrary first 20 bytes", fixtures::BuildIndexed(arbitrary), true, 1},
    };
    TempDir dir;
    for (const IndexedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("case.kt7", c.bytes);
        // Taken before the stream is created; the later comparison runs before its destructor, so
        // OpenFile must clean up after its own failure.
        const auto descriptorsBefore = testsupport::OpenDescriptorCount();
        ZEB_FileStream stream;
        ASSERT_EQ(stream.OpenFile(path.c_str()), c.opens);
        std::int64_t start = 0;
        std::int64_t end = 0;
        int count = -1;
        if (c.opens) {
            EXPECT_EQ(stream.GetPosition(), 57 + 14 * c.sectionCount);
            ASSERT_TRUE(stream.GetFileInfo(start, end, count));
            EXPECT_EQ(count, c.sectionCount);
        } else {
            EXPECT_EQ(stream.GetPosition(), -1);
            // After a failed open the getter refuses and leaves count at -1.
            EXPECT_FALSE(stream.GetFileInfo(start, end, count));
            EXPECT_EQ(count, -1);
            EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptorsBefore);
        }
    }
}

class IndexedStreamTest : public ::testing::Test {
protected:
    void Open(const IndexedRecording& recording) {
        const std::string path = m_dir.Write("recording.kt7", fixtures::BuildIndexed(recording));
        ASSERT_TRUE(m_stream.OpenFile(path.c_str()));
    }

    TempDir m_dir;
    ZEB_FileStream m_stream;
};

TEST_F(IndexedStreamTest, HeaderFieldsAndTable) {
    // The header stores times as text, and the expected epoch values hold only if that text is
    // read as UTC: 05:06:07 on 4 March 2012 is 1330837567.
    testsupport::ScopedTimeZone zone(testsupport::kUtc);
    IndexedRecording recording;
    recording.startTime = fixtures::TimeText(2012, 3, 4, 5, 6, 7, '#');
    recording.endTime = fixtures::TimeText(2012, 3, 4, 6, 0, 0, '#');
    // Non-zero reserved bytes and the 0xFFFF in the first section must not affect the values read
    // back.
    recording.reserved = {0xFF, 0xFF, 0xFF, 0xFF};
    recording.encoderType = 0xBEEF;
    recording.sections = {{100, 110, 0, 0xFFFF}, {200, 210, 0, 0}, {300, 310, 0, 0}};
    FrameRecord frame;
    frame.timeSec = 100;
    frame.video = fixtures::Payload(60);
    frame.keyFrame = 1;
    recording.frames = {frame, frame};
    // The builder replaces the zero offsets given above with computed ones. Both frames have time
    // 100, so only the first section, 100 to 110, contains any.
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    Open(recording);

    std::int64_t start = 0;
    std::int64_t end = 0;
    int count = 0;
    ASSERT_TRUE(m_stream.GetFileInfo(start, end, count));
    EXPECT_EQ(start, 1330837567);
    EXPECT_EQ(end, 1330840800);
    EXPECT_EQ(count, 3);

    int videoFormat = -1;
    int encoderType = -1;
    ASSERT_TRUE(m_stream.GetVideoInfo(videoFormat, encoderType));
    EXPECT_EQ(videoFormat, 0);
    // 0xBEEF must come back as 48879, not as a negative 16-bit number.
    EXPECT_EQ(encoderType, 0xBEEF);
    AUDIO_INFO* audio = nullptr;
    // This recording yields no audio description, so the call fails and the pointer stays null.
    EXPECT_FALSE(m_stream.GetAudioInfo(audio));
    EXPECT_EQ(audio, nullptr);

    for (int index = 1; index <= 3; ++index) {
        SCOPED_TRACE(index);
        const Section& want = recording.sections[static_cast<size_t>(index - 1)];
        int first = 0;
        int last = 0;
        int offset = 0;
        ASSERT_TRUE(m_stream.GetSectionTimes(index, first, last));
        EXPECT_EQ(first, want.startTime);
        EXPECT_EQ(last, want.endTime);
        ASSERT_TRUE(m_stream.GetSectionOffset(index, offset));
        // The first section points at the first frame, 57 + 42 = 99. The two sections without
        // frames point past both 84-byte records, at 99 + 168 = 267, the end of the file.
        EXPECT_EQ(offset, index == 1 ? 57 + 3 * 14 : 57 + 3 * 14 + 2 * 84);
    }

    EXPECT_EQ(m_stream.GetPosition(), 57 + 3 * 14);
    EXPECT_EQ(testsupport::NextRecord(m_stream), testsupport::RecordBytes(frame));
}

TEST_F(IndexedStreamTest, ZeroEncoderTypeMeansNoVideoDescription) {
    IndexedRecording recording;
    // The encoder type is left at its default, which the reader must treat as no description; both
    // outputs then keep their -5.
    recording.sections = {{1, 2, 71, 0}};
    Open(recording);
    int videoFormat = -5;
    int encoderType = -5;
    EXPECT_FALSE(m_stream.GetVideoInfo(videoFormat, encoderType));
    EXPECT_EQ(videoFormat, -5);
    EXPECT_EQ(encoderType, -5);
}

}  // namespace

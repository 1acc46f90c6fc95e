/*
 * Checks how single frame records are read, unpacked and scanned, on bytes built in the tests. A
 * record is a 24-byte header, then the video, then the audio. ReadFrame runs on a stream opened on
 * an indexed recording, ScanNextVideoFrame on a bare file of records, and the two ZEBDataFrame
 * functions on plain memory. The read tests also look at the length, the buffer and the file
 * position, which tell a refused record (stream still at its start) from one cut off by the end of
 * the file (stream moved on).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "RecordingWriter.h"
#include "frame/ZEBDataFrame.h"
#include "reader/BaseFile_IO.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;
using frametests::Frame;
using frametests::kLimit;
using frametests::RecordBytes;

constexpr int kFirstRecord = 71;
// Fills buffers before a read, so bytes still holding it afterwards count as left alone.
constexpr char kUntouched = static_cast<char>(0xCC);

class FrameReadTest : public ::testing::Test {
protected:
    // Opens a new stream on an indexed recording whose records start at byte 71.
    void Open(const Bytes& records) {
        const std::string path = m_dir.Write("frames.kt7", frametests::IndexedAround(records));
        m_stream = std::make_unique<ZEB_FileStream>();
        ASSERT_TRUE(m_stream->OpenFile(path.c_str()));
        ASSERT_EQ(m_stream->GetPosition(), kFirstRecord);
    }

    // A buffer of capacity bytes (at least a header), filled with kUntouched.
    static std::vector<char> Buffer(int capacity) {
        // ReadFrame stores the header before it refuses a record, so even a smaller capacity gets
        // room for 24 bytes.
        return std::vector<char>(static_cast<size_t>(capacity < 24 ? 24 : capacity), kUntouched);
    }

    fixtures::TempDir m_dir;
    std::unique_ptr<ZEB_FileStream> m_stream;
};

struct SizeCase {
    const char* name;
    FrameRecord record;
    int capacity;
    bool reads;
};

// The header's length field claims video that the record does not hold; its payload is just
// audioBytes of audio. That gives a huge length without a huge file.
FrameRecord ClaimingVideo(uint32_t videoLength, std::size_t audioBytes) {
    FrameRecord record = Frame(7, 0, audioBytes);
    record.videoLengthField = videoLength;
    return record;
}

TEST_F(FrameReadTest, RecordsUpToTheLimitAndTheCapacityAreRead) {
    // A record must fit both the limit and the passed capacity. 24 + 50 + 10 = 84 fits a capacity
    // of 84 and is refused at 83; kLimit + 1 is refused even with kLimit + 64 available.
    const std::vector<SizeCase> cases = {
        {"exactly the limit", Frame(1, kLimit - 24 - 100, 100), kLimit, true},
        {"one byte over the limit, capacity to spare", Frame(1, kLimit - 24 - 99, 100), kLimit + 64,
         false},
        {"exactly the capacity", Frame(1, 50, 10), 84, true},
        {"one byte over the capacity", Frame(1, 50, 10), 83, false},
        {"both payloads empty", Frame(1, 0, 0), kLimit, true},
        // 24 + 0xFFFFFFF0 + 16 wraps to 24 in 32 bits.
        {"video length 0xFFFFFFF0", ClaimingVideo(0xFFFFFFF0, 16), kLimit + 64, false},
    };
    // A readable record follows each case, so a stream that stepped over a refused record would
    // succeed on the second read and be noticed.
    const FrameRecord next = Frame(2, 60, 4, 1);
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes records;
        fixtures::AppendFrame(records, c.record);
        fixtures::AppendFrame(records, next);
        ASSERT_NO_FATAL_FAILURE(Open(records));
        const int recordSize = static_cast<int>(fixtures::RecordSize(c.record));

        std::vector<char> buffer = Buffer(c.capacity);
        // length goes in as the capacity and comes back as the record's size; a refusal leaves it
        // as it was.
        int length = c.capacity;
        ASSERT_EQ(m_stream->ReadFrame(buffer.data(), &length), c.reads);
        if (c.reads) {
            EXPECT_EQ(length, recordSize);
            EXPECT_TRUE(frametests::SameBytes(
                std::vector<uint8_t>(buffer.begin(), buffer.begin() + recordSize),
                RecordBytes(c.record)));
            EXPECT_EQ(m_stream->GetPosition(), kFirstRecord + recordSize);
            continue;
        }
        EXPECT_EQ(length, c.capacity);
        // The payload lengths are in the header, so it has to be read before the record can be
        // refused, and it stays in the buffer.
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 24),
                  frametests::HeaderBytes(c.record));
        // Nothing of a refused record goes into the buffer beyond its header.
        EXPECT_EQ(buffer[24], kUntouched);
        EXPECT_EQ(buffer.back(), kUntouched);
        // The stream has gone back over the 24 header bytes it had read.
        EXPECT_EQ(m_stream->GetPosition(), kFirstRecord);
        // It stays refused: the stream never skips a record.
        EXPECT_FALSE(m_stream->ReadFrame(buffer.data(), &length));
        EXPECT_EQ(m_stream->GetPosition(), kFirstRecord);
    }
}

TEST_F(FrameReadTest, ARefusedRecordIsReadOnceTheCapacityFits) {
    const FrameRecord first = Frame(1, 50, 10);
    const FrameRecord second = Frame(2, 30);
    Bytes records;
    fixtures::AppendFrame(records, first);
    fixtures::AppendFrame(records, second);
    ASSERT_NO_FATAL_FAILURE(Open(records));

    std::vector<char> buffer = Buffer(kLimit);
    // The buffer is large enough from the start; the refusal comes from the length alone.
    int length = 83;
    ASSERT_FALSE(m_stream->ReadFrame(buffer.data(), &length));
    EXPECT_EQ(length, 83);
    length = 84;
    ASSERT_TRUE(m_stream->ReadFrame(buffer.data(), &length));
    EXPECT_EQ(length, 84);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 84), RecordBytes(first));
    length = kLimit;
    ASSERT_TRUE(m_stream->ReadFrame(buffer.data(), &length));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + length), RecordBytes(second));
}

TEST_F(FrameReadTest, ANullBufferReadsNothing) {
    const FrameRecord record = Frame(1, 60);
    Bytes records;
    fixtures::AppendFrame(records, record);
    ASSERT_NO_FATAL_FAILURE(Open(records));
    int length = kLimit;
    EXPECT_FALSE(m_stream->ReadFrame(nullptr, &length));
    EXPECT_EQ(length, kLimit);
    EXPECT_EQ(m_stream->GetPosition(), kFirstRecord);
    std::vector<char> buffer = Buffer(kLimit);
    ASSERT_TRUE(m_stream->ReadFrame(buffer.data(), &length));
    EXPECT_EQ(length, static_cast<int>(fixtures::RecordSize(record)));
}

struct EndCase {
    const char* name;
    // What follows the last whole record.
    Bytes leftover;
};

TEST_F(FrameReadTest, TheRecordingMayEndAfterARecordOrInsideOne) {
    const FrameRecord whole = Frame(1, 60, 4);
    Bytes cut;
    fixtures::AppendFrame(cut, Frame(2, 60, 20));
    // The cut record is 24 + 60 + 20 = 104 bytes long when whole; 10 bytes end inside its header,
    // and 89 leave 5 of its 20 audio bytes.
    const std::vector<EndCase> cases = {
        {"right after a record", Bytes()},
        {"inside a header", fixtures::Truncated(cut, 10)},
        {"inside the audio", fixtures::Truncated(cut, 24 + 60 + 5)},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes records;
        fixtures::AppendFrame(records, whole);
        records.Raw(c.leftover);
        ASSERT_NO_FATAL_FAILURE(Open(records));
        std::vector<char> buffer = Buffer(kLimit);
        int length = kLimit;
        ASSERT_TRUE(m_stream->ReadFrame(buffer.data(), &length));
        // length is now the first record's size, 24 + 60 + 4 = 88, so the cut record starts at 71
        // + 88 = 159.
        const int cutStart = kFirstRecord + length;
        // Refilled so that bytes of the first record cannot pass for the cut one's.
        std::fill(buffer.begin(), buffer.end(), kUntouched);

        length = 1234567;
        EXPECT_FALSE(m_stream->ReadFrame(buffer.data(), &length));
        EXPECT_EQ(length, 1234567);
        const auto& left = c.leftover.vector();
        // What was left of the cut record is in the buffer although the read failed, so a filled
        // buffer does not prove a whole record.
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + left.size()), left);
        // A cut record is not reread from its start.
        if (!left.empty()) {
            EXPECT_NE(m_stream->GetPosition(), cutStart);
        }
        EXPECT_FALSE(m_stream->ReadFrame(buffer.data(), &length));
        EXPECT_EQ(length, 1234567);
    }
}

TEST(UnpackFrameHeaderTest, CopiesTheSevenFieldsWideningWithZeros) {
    // The 16-bit fields are unsigned: 0xFFFF must become 65535, not -1. timeSec is a signed 32-bit
    // value, so 0xFFFFFFFE becomes -2. With the reserved parts the fields add up to the 24 bytes
    // of a header.
    const Bytes header = Bytes()
                             .U16(0x1234)      // videoParam1
                             .U16(0xFFFF)      // videoParam2
                             .U16(0x8001)      // videoParam3
                             .U16(0xFFFF)      // timeMs
                             .U32(0xFFFFFFFE)  // timeSec: -2
                             .U32(0x00ABCDEF)  // videoLength
                             .U32(0xA5A5A5A5)  // reserved
                             .U16(0xFFFF)      // audioLength
                             .U8(1)            // keyFrame
                             .U8(0xEE);        // reserved
    ZEBDataFrame frames;
    FrameDecodeInfo info{};
    // decoder has no counterpart in the header, so the value set here must survive.
    info.decoder = 77;
    // Only zero counts as no record; the header is read for any other length.
    frames.UnpackFrameHeader(header.data(), 1, &info);
    EXPECT_EQ(info.videoParam1, 0x1234);
    EXPECT_EQ(info.videoParam2, 65535);
    EXPECT_EQ(info.videoParam3, 0x8001);
    EXPECT_EQ(info.videoLength, 0x00ABCDEF);
    EXPECT_EQ(info.audioLength, 65535);
    EXPECT_EQ(info.timeSec, -2);
    EXPECT_EQ(info.timeMs, 65535);
    EXPECT_EQ(info.decoder, 77);
}

TEST(UnpackFrameHeaderTest, NoRecordLeavesTheInfoAsItWas) {
    const std::vector<uint8_t> header = RecordBytes(Frame(9, 60, 4, 1, 5));
    const struct {
        const char* name;
        const unsigned char* header;
        int length;
    } cases[] = {{"length 0", header.data(), 0}, {"null header", nullptr, 84}};
    ZEBDataFrame frames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Distinct negative values fill the eight fields, and comparing the raw bytes shows a
        // change to any of them.
        FrameDecodeInfo info{-1, -2, -3, -4, -5, -6, -7, -8};
        frames.UnpackFrameHeader(c.header, c.length, &info);
        const FrameDecodeInfo before{-1, -2, -3, -4, -5, -6, -7, -8};
        EXPECT_EQ(0, std::memcmp(&info, &before, sizeof info));
    }
}

TEST(SkipFrameHeaderTest, StepsPastTheHeaderOfEveryRecord) {
    const std::vector<uint8_t> record(64, 0x5A);
    // 24 bytes are the least that counts as a header: at 24 the step leaves length 0, at 40 it
    // leaves 16, while at 23 pointer and length stay as they are. A null pointer stays null and
    // keeps its length of 40.
    const struct {
        const unsigned char* data;
        std::uint32_t length;
        std::ptrdiff_t step;
    } cases[] = {
        {record.data(), 24, 24}, {record.data(), 34, 24}, {record.data(), 39, 24},
        {record.data(), 40, 24}, {record.data(), 64, 24}, {record.data(), 23, 0},
        {record.data(), 0, 0},   {nullptr, 40, 0},
    };
    ZEBDataFrame frames;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << (c.data ? "" : ", null"));
        const unsigned char* data = c.data;
        std::uint32_t length = c.length;
        frames.SkipFrameHeader(data, length);
        EXPECT_EQ(data, c.data == nullptr ? nullptr : c.data + c.step);
        EXPECT_EQ(length, c.length - static_cast<std::uint32_t>(c.step));
    }
}

// The records start at byte 0 of a file with no recording around it. m_stream itself is not
// opened, since ScanNextVideoFrame reads from the file it is given.
class ScanNextVideoFrameTest : public ::testing::Test {
protected:
    void Open(const Bytes& records) {
        const std::string path = m_dir.Write("records.bin", records);
        ASSERT_TRUE(m_file.Open(path.c_str(), FILE_IO_READ | FILE_IO_BINARY));
    }

    fixtures::TempDir m_dir;
    BaseFile_IO m_file;
    ZEB_FileStream m_stream;
    unsigned char m_header[24] = {};
};

TEST_F(ScanNextVideoFrameTest, PassesOverRecordsWithLessThan50BytesOfVideo) {
    // 49 and 50 bytes of video lie on either side of the threshold. The 300 bytes of audio do not
    // help the first record: the video length decides.
    const std::vector<FrameRecord> frames = {Frame(1, 0, 300, 1), Frame(2, 49, 0, 1),
                                             Frame(3, 50, 7), Frame(4, 10, 0, 1)};
    Bytes records;
    for (const FrameRecord& frame : frames) fixtures::AppendFrame(records, frame);
    ASSERT_NO_FATAL_FAILURE(Open(records));

    ASSERT_TRUE(m_stream.ScanNextVideoFrame(m_header, &m_file));
    EXPECT_EQ(std::vector<uint8_t>(m_header, m_header + 24), frametests::HeaderBytes(frames[2]));
    // The scan leaves the file behind the payload of the record it found, ready for the next
    // header: (24 + 300) + (24 + 49) + (24 + 50 + 7) = 478.
    const auto fourth = fixtures::RecordSize(frames[0]) + fixtures::RecordSize(frames[1]) +
                        fixtures::RecordSize(frames[2]);
    EXPECT_EQ(m_file.Tell(), static_cast<int>(fourth));
    // No record of 50 bytes or more follows.
    EXPECT_FALSE(m_stream.ScanNextVideoFrame(m_header, &m_file));
}

TEST_F(ScanNextVideoFrameTest, RefusesPayloadLengthsThatWrap) {
    // 0xFFFFFFF0 + 16 is 0 in 32 bits, which would look like a video frame
    // with no payload to skip.
    FrameRecord huge = Frame(1, 0, 16);
    huge.videoLengthField = 0xFFFFFFF0;
    Bytes records;
    fixtures::AppendFrame(records, huge);
    // This record would qualify with its 60 bytes, so a false result shows that the scan stops at
    // the bad length instead of searching on.
    fixtures::AppendFrame(records, Frame(2, 60));
    ASSERT_NO_FATAL_FAILURE(Open(records));
    EXPECT_FALSE(m_stream.ScanNextVideoFrame(m_header, &m_file));
}

TEST_F(ScanNextVideoFrameTest, NeedsAHeaderBufferAndAFile) {
    Bytes records;
    fixtures::AppendFrame(records, Frame(1, 60));
    ASSERT_NO_FATAL_FAILURE(Open(records));
    EXPECT_FALSE(m_stream.ScanNextVideoFrame(nullptr, &m_file));
    EXPECT_FALSE(m_stream.ScanNextVideoFrame(m_header, nullptr));
    // The refusal comes before any read: the file passed with the null header has not moved.
    EXPECT_EQ(m_file.Tell(), 0);
}

}  // namespace

/*
 * Builds small recordings chunk by chunk and checks how ZEB_FileStream opens and reads them. The
 * helpers at the top return byte strings that the tests join with Cat, write to a temporary
 * directory and open. One table drives the accept and reject cases, with the position expected
 * after the open. The fixture tests then open one valid recording each and ask the stream for its
 * sections, its video and audio description or its first frame.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "StreamTestSupport.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;
using fixtures::Section;
using fixtures::TempDir;
using testsupport::Cat;

// Gives 12 bytes: tag, size and type. The size may be wrong without harm to the open, as the row
// with wrong container sizes shows, so 0 serves as the default.
Bytes Container(const char* tag, const char* type, uint32_t size = 0) {
    Bytes out;
    fixtures::AppendContainer(out, tag, size, type);
    return out;
}

Bytes Top() { return Container("IQRD", "QRD1"); }
// The size 4 covers the type alone; whatever follows the list is not counted in it.
Bytes Move() { return Container("LIST", "MOVE", 4); }

// Adds no padding byte after an odd body: 3 bytes of body make a chunk of 11, and the next chunk
// starts right there.
Bytes Chunk(const char* tag, const Bytes& body) {
    Bytes out;
    fixtures::AppendChunk(out, tag, body);
    return out;
}

// Writes the 8 header bytes without a body, so that a case can declare a size that the bytes after
// it do not bear out.
Bytes ChunkHeader(const char* tag, uint32_t size) {
    Bytes out;
    fixtures::AppendChunkHeader(out, tag, size);
    return out;
}

// The body is 58 bytes long, which makes the whole F_IF chunk 66. The times are fixed; only the
// section count matters to the cases.
Bytes FileInfoBody(uint32_t count) {
    return fixtures::FileInfoBody(fixtures::TimeText(2012, 3, 4, 5, 6, 7),
                                  fixtures::TimeText(2012, 3, 4, 6, 0, 0), count);
}

Bytes FileInfo(uint32_t count) { return Chunk("F_IF", FileInfoBody(count)); }

// One section entry: 8 bytes of header and 14 of body, 22 in all. The expected positions and the
// limit on the section count both build on this length.
Bytes Subs(int32_t start, int32_t end = 0, int32_t offset = 0) {
    return Chunk("SUBS", fixtures::SectionBody(Section{start, end, offset, 0}));
}

// The added bytes run 0xA0, 0xA1 and so on, never zero for the short tails used here, so a reader
// that took them for data or for the next header would not go unnoticed.
Bytes WithTail(Bytes body, size_t tail) {
    for (size_t i = 0; i < tail; ++i) body.U8(static_cast<uint8_t>(0xA0 + i));
    return body;
}

// A record takes 24 bytes of header plus the video, so Frame(8) adds 32 bytes to a file and
// Frame(7) adds 31.
Bytes Frame(size_t videoBytes) {
    FrameRecord frame;
    frame.timeSec = 1000;
    frame.video = fixtures::Payload(videoBytes);
    Bytes out;
    fixtures::AppendFrame(out, frame);
    return out;
}

Bytes Junk(size_t n) { return Bytes(fixtures::Payload(n, 0x40)); }

struct OpenCase {
    const char* name;
    Bytes bytes;
    bool opens;
    int position = 0;  // after a successful open
    // The count that F_IF declares, not the number of SUBS found: the row that fits exactly has
    // one SUBS and expects 3.
    int sectionCount = 0;
};

// Positions are written as sums of the pieces passed: 12 for a container, 66 for F_IF, 22 for a
// SUBS. In the row that fits exactly, 22 + 12 + 32 = 66 bytes follow F_IF, just enough for 3 * 22;
// one byte less and the open fails.
std::vector<OpenCase> OpenCases() {
    const Bytes fileInfo1 = Cat({FileInfo(1), Subs(10)});
    return {
        {"top container of type MOVE", Container("IQRD", "MOVE", 0xDEADBEEF), true, 12},
        {"MOVE list right after the top", Cat({Top(), Move()}), true, 24},
        {"bytes after the MOVE header are not parsed", Cat({Top(), Move(), Junk(7)}), true, 24},
        {"no MOVE list", Cat({Top(), fileInfo1}), false},
        {"empty file", Bytes(), false},
        {"F_IF of 57 bytes",
         Cat({Top(), Chunk("F_IF", fixtures::Truncated(FileInfoBody(1), 57)), Subs(10), Move()}),
         false},
        {"F_IF of 60 bytes",
         Cat({Top(), Chunk("F_IF", WithTail(FileInfoBody(1), 2)), Subs(10), Move()}), true,
         12 + 68 + 22 + 12, 1},
        {"F_IF with a negative size", Cat({Top(), ChunkHeader("F_IF", 0xFFFFFFFF), Move()}), false},
        {"F_IF with no sections", Cat({Top(), FileInfo(0), Move()}), false},
        {"three SUBS", Cat({Top(), FileInfo(3), Subs(1), Subs(2), Subs(3), Move()}), true,
         12 + 66 + 3 * 22 + 12, 3},
        {"a fourth SUBS", Cat({Top(), FileInfo(3), Subs(1), Subs(2), Subs(3), Subs(4), Move()}),
         false},
        {"SUBS before F_IF", Cat({Top(), Subs(1), fileInfo1, Move()}), false},
        {"SUBS of 13 bytes",
         Cat({Top(), FileInfo(1), Chunk("SUBS", fixtures::Truncated(fixtures::SectionBody({}), 13)),
              Move()}),
         false},
        {"V_IF of 19 bytes", Cat({Top(), Chunk("V_IF", Junk(19)), Move()}), false},
        {"A_IF of 19 bytes", Cat({Top(), Chunk("A_IF", Junk(19)), Move()}), false},
        {"lower-case f_if is skipped",
         Cat({Top(), Chunk("f_if", fixtures::FileInfoBody({}, {}, 0)), Move()}), true,
         12 + 66 + 12},
        {"unknown chunk of size 0", Cat({Top(), ChunkHeader("JUNK", 0), Move()}), true, 32},
        {"odd unknown chunk", Cat({Top(), Chunk("JUNK", Junk(3)), Move()}), true, 35},
        {"odd unknown chunk with a padding byte",
         Cat({Top(), Chunk("JUNK", Junk(3)), Bytes().U8(0), Move()}), false},
        {"unknown chunk with a negative size",
         Cat({Top(), ChunkHeader("JUNK", 0x80000000), Move()}), false},
        // Honouring the size would step back onto the MOVE header hidden in JUNK.
        {"unknown chunk with a negative size stepping back",
         Cat({Top(), Chunk("JUNK", Move()), ChunkHeader("BACK", static_cast<uint32_t>(-20))}),
         false},
        {"unknown chunk running past the end", Cat({Top(), ChunkHeader("JUNK", 1000), Move()}),
         false},
        {"wrong container sizes",
         Cat({Container("IQRD", "QRD1", 1), Container("LIST", "HDRL", 0xFFFFFFFF), fileInfo1,
              Container("LIST", "MOVE", 0)}),
         true, 12 + 12 + 66 + 22 + 12, 1},
        // Every SUBS takes at least 22 bytes; the count must fit in what follows F_IF.
        {"section count fitting exactly", Cat({Top(), FileInfo(3), Subs(1), Move(), Frame(8)}),
         true, 12 + 66 + 22 + 12, 3},
        {"section count one byte too large", Cat({Top(), FileInfo(3), Subs(1), Move(), Frame(7)}),
         false},
        {"huge section count", Cat({Top(), FileInfo(0xFFFFFFFF), Subs(1), Move(), Frame(100)}),
         false},
    };
}

TEST(ChunkedFormatTest, OpenAcceptsOrRejectsTheHeader) {
    TempDir dir;
    for (const OpenCase& c : OpenCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("case.qrd", c.bytes);
        // Counted before the stream exists, so that whatever a failed open leaves behind shows as
        // a difference.
        const auto descriptorsBefore = testsupport::OpenDescriptorCount();
        ZEB_FileStream stream;
        ASSERT_EQ(stream.OpenFile(path.c_str()), c.opens);
        std::int64_t start = 0;
        std::int64_t end = 0;
        int count = -1;
        // A rejected header describes nothing.
        EXPECT_EQ(stream.GetFileInfo(start, end, count), c.opens);
        if (c.opens) {
            EXPECT_EQ(stream.GetPosition(), c.position);
            EXPECT_EQ(count, c.sectionCount);
        } else {
            // A failed open leaves nothing open.
            EXPECT_EQ(stream.GetPosition(), -1);
            // The stream is still alive here, so OpenFile itself must have released the file; the
            // destructor cannot hide a leak.
            EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptorsBefore);
        }
    }
}

// Sparse files: the smallest valid header, then nothing up to the size.
TEST(ChunkedFormatTest, RecordingsOfAnySizeOpen) {
    TempDir dir;
    const auto path = dir.Path("large.qrd");
    // The sizes lie on both sides of the signed 32-bit limit, then past the unsigned one. The last
    // is 0x10000000C, whose low 32 bits are 12: a size cut to 32 bits would seem shorter than the
    // 24 bytes of header.
    for (const std::uintmax_t size : {0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull + 13}) {
        SCOPED_TRACE(size);
        fixtures::WriteFile(path, Cat({Top(), Move()}));
        std::filesystem::resize_file(path, size);
        ZEB_FileStream stream;
        EXPECT_TRUE(stream.OpenFile(path.string().c_str()));
        EXPECT_EQ(stream.GetPosition(), 24);
    }
}

class ChunkedStreamTest : public ::testing::Test {
protected:
    // A failed ASSERT_TRUE leaves only this function; the test that called it runs on with a
    // stream that did not open.
    void Open(const Bytes& bytes) {
        const std::string path = m_dir.Write("recording.qrd", bytes);
        ASSERT_TRUE(m_stream.OpenFile(path.c_str()));
    }

    // Declared before the stream and so destroyed after it: the directory outlasts the stream that
    // reads from it.
    TempDir m_dir;
    ZEB_FileStream m_stream;
};

TEST_F(ChunkedStreamTest, FramesStartRightAfterTheMoveHeader) {
    FrameRecord frame;
    frame.timeSec = 77;
    frame.video = fixtures::Payload(30, 1);
    frame.audio = fixtures::Payload(5, 2);
    Bytes bytes = Cat({Top(), Move()});
    fixtures::AppendFrame(bytes, frame);
    Open(bytes);
    EXPECT_EQ(m_stream.GetPosition(), 24);
    // Compares the whole record byte for byte, so a start that is off by a single byte fails.
    EXPECT_EQ(testsupport::NextRecord(m_stream), testsupport::RecordBytes(frame));
}

TEST_F(ChunkedStreamTest, SubsChunksFillTheTableInFileOrder) {
    Open(Cat({Top(), FileInfo(3), Subs(100, 110, 1000), Subs(200, 210, 2000), Subs(300, 310, 3000),
              Move()}));
    const Section expected[] = {{100, 110, 1000, 0}, {200, 210, 2000, 0}, {300, 310, 3000, 0}};
    // Sections are numbered from 1, while the array of expected values starts at 0.
    for (int index = 1; index <= 3; ++index) {
        SCOPED_TRACE(index);
        const Section& want = expected[index - 1];
        std::int64_t start = 0;
        std::int64_t end = 0;
        int offset = 0;
        ASSERT_TRUE(m_stream.GetSectionInfo(index, start, end));
        EXPECT_EQ(start, want.startTime);
        EXPECT_EQ(end, want.endTime);
        ASSERT_TRUE(m_stream.GetSectionOffset(index, offset));
        EXPECT_EQ(offset, want.fileOffset);
    }
}

TEST_F(ChunkedStreamTest, EntriesWithoutSubsReadAsZeros) {
    // The frame is there for its length. Three sections need 66 bytes after F_IF, and the SUBS and
    // MOVE give only 34; without the frame's 124 the open would be refused.
    Open(Cat({Top(), FileInfo(3), Subs(100, 110, 1000), Move(), Frame(100)}));
    for (int index = 2; index <= 3; ++index) {
        SCOPED_TRACE(index);
        // Starting from -1 shows that the zeros come from the stream and not from the test's own
        // variables.
        int start = -1;
        int end = -1;
        int offset = -1;
        ASSERT_TRUE(m_stream.GetSectionTimes(index, start, end));
        ASSERT_TRUE(m_stream.GetSectionOffset(index, offset));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 0);
        EXPECT_EQ(offset, 0);
    }
}

// Each tail must be skipped by the chunk's declared size. If the reader went on after the fields
// it knows, it would take tail bytes for the next chunk's header and miss the MOVE list.
TEST_F(ChunkedStreamTest, KnownChunksTakeTheirFirstBytesAndSkipTheRest) {
    Open(Cat({Top(), Container("LIST", "HDRL"),
              Chunk("V_IF", WithTail(fixtures::VideoInfoBody(7, 0x1234), 4)),
              Chunk("A_IF", WithTail(fixtures::AudioInfoBody(11, 22, 33, 44, 55), 3)), FileInfo(1),
              Chunk("SUBS", WithTail(fixtures::SectionBody({5, 6, 7, 0}), 1)), Move()}));
    int videoFormat = 0;
    int encoderType = 0;
    ASSERT_TRUE(m_stream.GetVideoInfo(videoFormat, encoderType));
    EXPECT_EQ(videoFormat, 7);
    EXPECT_EQ(encoderType, 0x1234);

    // GetAudioInfo points the caller's pointer at a description instead of filling in a struct,
    // hence the check against null before the fields are read.
    AUDIO_INFO* audio = nullptr;
    ASSERT_TRUE(m_stream.GetAudioInfo(audio));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->audioParam1, 11);
    EXPECT_EQ(audio->audioParam2, 22);
    EXPECT_EQ(audio->audioParam3, 33);
    EXPECT_EQ(audio->audioParam4, 44);
    EXPECT_EQ(audio->audioParam5, 55);

    int start = 0;
    int end = 0;
    ASSERT_TRUE(m_stream.GetSectionTimes(1, start, end));
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 6);
}

// A zero encoder type hides the video description though the format is 9, and a zero first audio
// value hides the other four. Both getters then return false and leave the caller's variables as
// they were.
TEST_F(ChunkedStreamTest, ZeroEncoderAndZeroAudioMeanNoDescription) {
    Open(Cat({Top(), Chunk("V_IF", fixtures::VideoInfoBody(9, 0)),
              Chunk("A_IF", fixtures::AudioInfoBody(0, 22, 33, 44, 55)), Move()}));
    int videoFormat = -5;
    int encoderType = -5;
    EXPECT_FALSE(m_stream.GetVideoInfo(videoFormat, encoderType));
    EXPECT_EQ(videoFormat, -5);
    EXPECT_EQ(encoderType, -5);
    // A real object to point at, so that a pointer set to null or to anything else on failure is
    // noticed.
    AUDIO_INFO sentinel{};
    AUDIO_INFO* audio = &sentinel;
    EXPECT_FALSE(m_stream.GetAudioInfo(audio));
    EXPECT_EQ(audio, &sentinel);
}

// F_IF is optional. Without it GetFileInfo still succeeds, with both times -1 and a count of 0,
// while asking for section 1 or seeking to a second fails.
TEST_F(ChunkedStreamTest, MissingFileInfoGivesNoSections) {
    Open(Cat({Top(), Move()}));
    std::int64_t start = 0;
    std::int64_t end = 0;
    int count = -1;
    ASSERT_TRUE(m_stream.GetFileInfo(start, end, count));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(count, 0);
    int first = 0;
    int last = 0;
    EXPECT_FALSE(m_stream.GetSectionTimes(1, first, last));
    int seconds = 0;
    EXPECT_FALSE(m_stream.SeekToSecond(&seconds));
}

}  // namespace

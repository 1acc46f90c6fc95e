/*
 * Builds recordings in two formats, writes them to a temporary directory and checks what
 * ZEB_FileStream reports and reads back from them. Most stream tests run once for each Format: a
 * Recording holds the content, Build turns it into bytes, and the file's extension must match the
 * format because the stream chooses its parser by name. Larger recordings are written as sparse
 * files, so that positions beyond 2 and 4 GiB are reached without storing that much data. The last
 * tests cover path rules and the conversion of time texts, which depends on the process's time
 * zone and therefore runs under a fixed one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "HostLocale.h"
#include "RecordingWriter.h"
#include "ScopedTimeZone.h"
#include "StreamTestSupport.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;
using fixtures::Section;
using fixtures::TempDir;
using fixtures::TimeText;

enum class Format { Chunked, Indexed };

// The stream tells the formats apart by this ending: chunked bytes under a .kt7 name fail to open.
const char* Extension(Format format) { return format == Format::Chunked ? ".qrd" : ".kt7"; }

// Only the first frame is a key frame, so a test that seeks to a later second has to mark another
// one. The seconds 100, 101 and 200 fall into the two sections that Recording sets up by default.
std::vector<FrameRecord> SomeFrames() {
    std::vector<FrameRecord> frames(3);
    frames[0].timeSec = 100;
    frames[0].video = fixtures::Payload(80, 1);
    frames[0].audio = fixtures::Payload(10, 2);
    frames[0].keyFrame = 1;
    frames[1].timeSec = 101;
    frames[1].audio = fixtures::Payload(12, 3);
    frames[2].timeSec = 200;
    frames[2].video = fixtures::Payload(55, 4);
    return frames;
}

// Content common to both formats, with defaults that form a valid recording. A test changes just
// the fields it is about.
struct Recording {
    fixtures::TimeField start = TimeText(2012, 3, 4, 5, 6, 7);
    fixtures::TimeField end = TimeText(2012, 3, 4, 6, 0, 0);
    std::vector<Section> sections = {{100, 150, 0, 0}, {200, 250, 0, 0}};
    std::vector<FrameRecord> frames = SomeFrames();
};

// Fills in what each format needs beyond the shared content. Audio information goes into the
// chunked form only, which is why GetAudioInfo is expected to succeed for that format alone. A
// caller that passes a layout gets back where the frames start and where each one lies.
Bytes Build(Format format, const Recording& r, fixtures::Layout* layout = nullptr) {
    if (format == Format::Chunked) {
        fixtures::ChunkedRecording chunked;
        chunked.startTime = r.start;
        chunked.endTime = r.end;
        chunked.video = fixtures::VideoInfo{3, 4};
        chunked.audio = fixtures::AudioInfo{1, 2, 3, 4, 5};
        chunked.sections = r.sections;
        chunked.frames = r.frames;
        chunked.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        return fixtures::BuildChunked(chunked, layout);
    }
    fixtures::IndexedRecording indexed;
    indexed.startTime = r.start;
    indexed.endTime = r.end;
    indexed.encoderType = 4;
    indexed.sections = r.sections;
    indexed.frames = r.frames;
    indexed.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildIndexed(indexed, layout);
}

class RecordingStreamTest : public ::testing::TestWithParam<Format> {
protected:
    void Open(const Recording& recording) {
        const std::string path = m_dir.Write(std::string("recording") + Extension(GetParam()),
                                             Build(GetParam(), recording));
        ASSERT_TRUE(m_stream.OpenFile(path.c_str()));
    }

    // Members are destroyed in reverse order, so the stream goes before the directory that holds
    // its file.
    TempDir m_dir;
    ZEB_FileStream m_stream;
};

INSTANTIATE_TEST_SUITE_P(Formats, RecordingStreamTest,
                         ::testing::Values(Format::Chunked, Format::Indexed),
                         [](const ::testing::TestParamInfo<Format>& param) {
                             return param.param == Format::Chunked ? "Chunked" : "Indexed";
                         });

TEST_P(RecordingStreamTest, TimesAreLocalStandardTimeAllYear) {
    // Stays in scope to the end of the test, so that both the opening and the query run under this
    // zone.
    testsupport::ScopedTimeZone zone(testsupport::kCentralEurope);
    Recording recording;
    recording.start = TimeText(2012, 3, 4, 5, 6, 7);
    recording.end = TimeText(2012, 7, 4, 5, 6, 7);
    Open(recording);
    std::int64_t start = 0;
    std::int64_t end = 0;
    int count = 0;
    ASSERT_TRUE(m_stream.GetFileInfo(start, end, count));
    // UTC values less one hour, also in summer.
    EXPECT_EQ(start, 1330833967);
    // 05:06:07 on 4 July is taken as 04:06:07 UTC. With the summer rule applied it would be
    // 03:06:07 UTC, or 1341371167, which is 3600 less.
    EXPECT_EQ(end, 1341374767);
    EXPECT_EQ(count, 2);
}

TEST_P(RecordingStreamTest, UnconvertibleTimesAreMinusOneInASuccessfulQuery) {
    Recording recording;
    // One field holds zero bytes and the other letters. Neither gives a time, yet the file opens
    // and its section count remains available.
    recording.start = {};
    recording.end = fixtures::TimeTextOf("abcdefghijklmn");
    Open(recording);
    std::int64_t start = 0;
    std::int64_t end = 0;
    int count = 0;
    ASSERT_TRUE(m_stream.GetFileInfo(start, end, count));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(count, 2);
}

TEST_P(RecordingStreamTest, SectionTimesKeepTheirSign) {
    Recording recording;
    // The values are negative and the end lies before the start, so opening must not depend on
    // their order. Widened without their sign they would read 4294967295 and 2147483648 in the
    // 64-bit query.
    recording.sections = {{-1, INT32_MIN, 0, 0}};
    Open(recording);
    std::int64_t start = 0;
    std::int64_t end = 0;
    ASSERT_TRUE(m_stream.GetSectionInfo(1, start, end));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, INT32_MIN);
    int first = 0;
    int last = 0;
    ASSERT_TRUE(m_stream.GetSectionTimes(1, first, last));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, INT32_MIN);
}

TEST_P(RecordingStreamTest, SectionIndexesCountFromOne) {
    Recording recording;
    recording.sections = {{10, 11, 0, 0}, {20, 21, 0, 0}, {30, 31, 0, 0}};
    Open(recording);
    struct Case {
        int index;
        bool found;
        int start;
    };
    // The extremes matter because the index counts from one: taking one from INT_MIN overflows an
    // int, so the range has to be checked first.
    const Case cases[] = {{0, false, 0}, {-1, false, 0}, {INT_MIN, false, 0}, {1, true, 10},
                          {3, true, 30}, {4, false, 0},  {INT_MAX, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // -7 occurs in none of the sections, so finding it afterwards shows that a failed query
        // left its outputs alone.
        std::int64_t start64 = -7;
        std::int64_t end64 = -7;
        int start = -7;
        int end = -7;
        int offset = -7;
        EXPECT_EQ(m_stream.GetSectionInfo(c.index, start64, end64), c.found);
        EXPECT_EQ(m_stream.GetSectionTimes(c.index, start, end), c.found);
        EXPECT_EQ(m_stream.GetSectionOffset(c.index, offset), c.found);
        EXPECT_EQ(start64, c.found ? c.start : -7);
        EXPECT_EQ(end64, c.found ? c.start + 1 : -7);
        EXPECT_EQ(start, c.found ? c.start : -7);
        EXPECT_EQ(end, c.found ? c.start + 1 : -7);
        // The offset is compared only on failure; for a section that exists, just the success of
        // the call is checked.
        if (!c.found) {
            EXPECT_EQ(offset, -7);
        }
    }
}

TEST_P(RecordingStreamTest, CloseKeepsTheTimesAndSectionsOnly) {
    testsupport::ScopedTimeZone zone(testsupport::kUtc);
    Open(Recording{});
    // Fetched before closing, because the pointer is used again afterwards to see what CloseFile
    // does to the data behind it.
    AUDIO_INFO* audio = nullptr;
    const bool hasAudio = m_stream.GetAudioInfo(audio);
    EXPECT_EQ(hasAudio, GetParam() == Format::Chunked);
    m_stream.CloseFile();

    int videoFormat = -5;
    int encoderType = -5;
    EXPECT_FALSE(m_stream.GetVideoInfo(videoFormat, encoderType));
    EXPECT_EQ(encoderType, -5);
    AUDIO_INFO* after = nullptr;
    EXPECT_FALSE(m_stream.GetAudioInfo(after));
    // Without audio there was no successful query, so the pointer must not be followed.
    if (hasAudio) {
        EXPECT_EQ(audio->audioParam1, 0);  // the copy handed out is cleared
    }

    int start = 0;
    int end = 0;
    ASSERT_TRUE(m_stream.GetSectionTimes(2, start, end));
    EXPECT_EQ(start, 200);
    EXPECT_EQ(end, 250);

    std::int64_t first = 0;
    std::int64_t last = 0;
    int count = 0;
    // The file's times too, in both formats.
    ASSERT_TRUE(m_stream.GetFileInfo(first, last, count));
    EXPECT_EQ(count, 2);
    // 05:06:07 and 06:00:00 on 4 March 2012 in UTC, the default times of Recording.
    EXPECT_EQ(first, 1330837567);
    EXPECT_EQ(last, 1330840800);
    EXPECT_FALSE(testsupport::NextRecord(m_stream));
    // A failed seek leaves the caller's second as it was.
    int seconds = 5;
    EXPECT_FALSE(m_stream.SeekToSecond(&seconds));
    EXPECT_EQ(seconds, 5);
}

// Every prefix of a valid recording: it opens once the header is complete,
// and hands out exactly the whole records that the prefix holds.
TEST_P(RecordingStreamTest, TruncatedCopiesOpenOnceTheHeaderIsWhole) {
    fixtures::Layout layout;
    const Bytes whole = Build(GetParam(), Recording{}, &layout);
    const std::string path = m_dir.Path(std::string("cut") + Extension(GetParam())).string();
    // Runs from the empty file up to and including the full length, so both ends of the range are
    // covered.
    for (size_t n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(n);
        fixtures::WriteFile(path, fixtures::Truncated(whole, n));
        ZEB_FileStream stream;
        const bool opens = stream.OpenFile(path.c_str());
        // At exactly framesStart bytes the header is complete and no frame follows. That copy must
        // open and give no records.
        ASSERT_EQ(opens, n >= layout.framesStart);
        if (!opens) continue;
        EXPECT_EQ(stream.GetPosition(), static_cast<int>(layout.framesStart));
        size_t records = 0;
        while (testsupport::NextRecord(stream)) ++records;
        size_t wholeRecords = 0;
        for (size_t i = 0; i < layout.frameOffsets.size(); ++i) {
            // A record counts only if its last byte is inside the prefix. SomeFrames supplies the
            // sizes because Recording{} was built from the same frames.
            if (layout.frameOffsets[i] + fixtures::RecordSize(SomeFrames()[i]) <= n) ++wholeRecords;
        }
        EXPECT_EQ(records, wholeRecords);
    }
}

// A host's locale stays as the host set it through opening and seeking,
// which opens a second handle on the recording.
TEST_P(RecordingStreamTest, OpenAndSeekLeaveTheHostsLocale) {
    testsupport::HostLocale host;
    if (!host.IsSet()) GTEST_SKIP() << "no locale but the classic one is installed";
    const testsupport::LocaleNames before = testsupport::LocaleNames::Now();
    Recording recording;
    recording.frames = SomeFrames();
    // Gives the seeks a target at second 200, which is 100 seconds after the first frame. Without
    // it the requests for 50 and 100 would have no key frame at or after them and would fail.
    recording.frames[2].keyFrame = 1;
    // An ASSERT inside Open ends only that helper, so this wrapper is needed to stop the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(Open(recording));
    EXPECT_EQ(testsupport::LocaleNames::Now(), before);
    for (const int request : {50, 0, 100}) {
        SCOPED_TRACE(request);
        int seconds = request;
        EXPECT_TRUE(m_stream.SeekToSecond(&seconds));
        EXPECT_EQ(testsupport::LocaleNames::Now(), before);
    }
}

// Sparse files with a valid header at the start, around the 2 and 4 GiB marks.
TEST_P(RecordingStreamTest, RecordingsOfAnySizeOpen) {
    fixtures::Layout layout;
    const auto path = m_dir.Path(std::string("large") + Extension(GetParam()));
    // The sizes are the largest signed 32-bit value, one more than that, and one that shrinks to
    // 4096 when cut to 32 bits.
    for (const std::uintmax_t size : {0x7FFFFFFFull, 0x80000000ull, 0x100000000ull + 4096}) {
        SCOPED_TRACE(size);
        // Written afresh for each size, so that the resize always starts from the small valid
        // recording and adds only zeros.
        fixtures::WriteFile(path, Build(GetParam(), Recording{}, &layout));
        std::filesystem::resize_file(path, size);
        ZEB_FileStream stream;
        ASSERT_TRUE(stream.OpenFile(path.string().c_str()));
        EXPECT_EQ(stream.GetPosition(), static_cast<int>(layout.framesStart));
        std::int64_t start = 0;
        std::int64_t end = 0;
        int count = 0;
        EXPECT_TRUE(stream.GetFileInfo(start, end, count));
        EXPECT_EQ(count, 2);
    }
    std::filesystem::remove(path);
}

// The frame run reaches beyond the mark through 2 MiB filler records whose
// payloads are holes; the first tail record straddles the mark.
struct LargeCase {
    const char* name;
    Format format;
    std::uint64_t mark;
};

// Each test opens a file made of one key frame, a run of fillers up to just before the mark, and
// three small tail frames. Frame times count from kT0, while seeks take seconds from the start of
// the recording, so a frame made for second 42 is reached by a request for 42.
class LargeRecordingTest : public ::testing::TestWithParam<LargeCase> {
protected:
    static constexpr std::int32_t kT0 = 100;

    void SetUp() override {
        const LargeCase& c = GetParam();
        m_first = Frame(0, 0, 1);
        Recording recording;
        recording.sections = {{kT0, kT0 + 10000, 0, 0}};
        recording.frames = {m_first};
        FrameRecord filler = Frame(0, 40, 0);
        filler.videoLengthField = 0;  // the writer sizes each filler
        // 2 MiB fillers, 40 ms apart, reach the mark before this second.
        m_tailSecond = static_cast<int>(c.mark / 0x200000 * 40 / 1000 + 2);
        m_tail = {Frame(m_tailSecond, 0, 1), Frame(m_tailSecond, 40, 0),
                  Frame(m_tailSecond, 80, 1)};
        m_path = m_dir.Path(std::string("large") + Extension(c.format));
        fixtures::Layout layout;
        const Bytes head = Build(c.format, recording, &layout);
        m_framesStart = layout.framesStart;
        // The tail begins 30 bytes before the mark. Its first record carries 90 bytes of video
        // alone, so it must extend across.
        fixtures::WriteSparseRecording(m_path, head, filler, c.mark - 30, m_tail);
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(m_stream.OpenFile(m_path.string().c_str()));
    }

    static FrameRecord Frame(int second, int ms, uint8_t keyFrame) {
        FrameRecord frame;
        frame.timeSec = kT0 + second;
        frame.timeMs = static_cast<uint16_t>(ms);
        // The second argument differs among the three tail frames, for example 42, 82 and 122 at
        // second 42, so their payloads can be told apart.
        frame.video = fixtures::Payload(90, static_cast<uint8_t>(second + ms));
        frame.audio = fixtures::Payload(8, 7);
        frame.keyFrame = keyFrame;
        return frame;
    }

    TempDir m_dir;
    std::filesystem::path m_path;
    FrameRecord m_first;
    std::vector<FrameRecord> m_tail;
    std::uint64_t m_framesStart = 0;
    int m_tailSecond = 0;
    ZEB_FileStream m_stream;
};

TEST_P(LargeRecordingTest, ReadsEveryRecordToTheEnd) {
    // Has to hold a whole 2 MiB filler, the largest record in the file.
    std::vector<uint8_t> buffer(0x200000);
    std::deque<std::vector<uint8_t>> last;
    std::uint64_t bytes = 0;
    for (;;) {
        // Goes in as the room in the buffer and comes back as the record's length, so it must be
        // set again before every call.
        int length = static_cast<int>(buffer.size());
        if (!m_stream.ReadFrame(reinterpret_cast<char*>(buffer.data()), &length)) break;
        bytes += static_cast<std::uint64_t>(length);
        // Copies only small records, which spares copying gigabytes of filler. The opening key
        // frame is small too, but it drops out of the queue once the tail follows.
        if (length < 0x1000) last.emplace_back(buffer.begin(), buffer.begin() + length);
        if (last.size() > m_tail.size()) last.pop_front();
    }
    // Equality shows that no byte between the header and the end was skipped or read twice. The
    // sum needs 64 bits, as it exceeds 4 GiB in half of the cases.
    EXPECT_EQ(bytes, std::filesystem::file_size(m_path) - m_framesStart);
    ASSERT_EQ(last.size(), m_tail.size());
    for (std::size_t i = 0; i < m_tail.size(); ++i) {
        EXPECT_EQ(last[i], testsupport::RecordBytes(m_tail[i])) << "tail frame " << i;
    }
}

// The order of the cases matters: forward over the mark, back to the start, then directly to the
// tail. Two key frames share the tail's second, and the seek must land on the earlier one, since
// all three tail records are read after it.
TEST_P(LargeRecordingTest, SeeksBeyondTheMarkAndBack) {
    const struct {
        int request;
        int reached;
        std::vector<FrameRecord> next;  // what ReadFrame gives from there
    } cases[] = {
        {1, m_tailSecond, m_tail},  // the fillers hold no key frame
        {0, 0, {m_first}},
        {m_tailSecond, m_tailSecond, m_tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        int seconds = c.request;
        ASSERT_TRUE(m_stream.SeekToSecond(&seconds));
        EXPECT_EQ(seconds, c.reached);
        for (const FrameRecord& frame : c.next) {
            EXPECT_EQ(testsupport::NextRecord(m_stream), testsupport::RecordBytes(frame));
        }
        // The int position cannot show a place beyond 2 GiB.
        if (c.request > 0) {
            EXPECT_EQ(m_stream.GetPosition(), -1);
        }
    }
    // Reading past the end leaves the stream failed, so this comes last.
    EXPECT_EQ(testsupport::NextRecord(m_stream), std::nullopt);
}

// No record exists at or after the requested second. The seek must fail instead of settling for an
// earlier key frame, and must leave the request unchanged.
TEST_P(LargeRecordingTest, SeekPastTheLastKeyFrameFails) {
    int seconds = m_tailSecond + 1;
    EXPECT_FALSE(m_stream.SeekToSecond(&seconds));
    EXPECT_EQ(seconds, m_tailSecond + 1);
}

// The first mark lies just past what a signed 32-bit offset can hold, the second just past an
// unsigned one.
INSTANTIATE_TEST_SUITE_P(
    Marks, LargeRecordingTest,
    ::testing::Values(LargeCase{"ChunkedBeyond2GiB", Format::Chunked, 0x80000000ull},
                      LargeCase{"IndexedBeyond2GiB", Format::Indexed, 0x80000000ull},
                      LargeCase{"ChunkedBeyond4GiB", Format::Chunked, 0x100000000ull},
                      LargeCase{"IndexedBeyond4GiB", Format::Indexed, 0x100000000ull}),
    [](const ::testing::TestParamInfo<LargeCase>& param) { return param.param.name; });

TEST(RecordingStreamPathTest, NullPathFails) {
    ZEB_FileStream stream;
    EXPECT_FALSE(stream.OpenFile(nullptr));
}

TEST(RecordingStreamPathTest, PathsUpTo255Characters) {
    TempDir dir;
    const std::string root = dir.Root().string();
    const Bytes indexed = Build(Format::Indexed, Recording{});
    // Both files exist and hold the same valid bytes, so the length of the path alone decides
    // whether it opens.
    for (size_t length : {size_t{255}, size_t{256}}) {
        SCOPED_TRACE(length);
        // root, a separator, then a name long enough to make up the length.
        ASSERT_LT(root.size() + 1 + 4, length);
        // With a root of 30 characters and a length of 255, the name gets 224: 220 letters and the
        // 4 of the extension.
        const size_t nameLength = length - root.size() - 1;
        // 255 is the usual limit for a single name in a directory, so a longer one could not be
        // created.
        ASSERT_LE(nameLength, 255u) << "the temporary directory's path is too short";
        const std::string name = std::string(nameLength - 4, 'p') + ".kt7";
        const std::string path = dir.Write(name, indexed);
        ASSERT_EQ(path.size(), length);
        ASSERT_TRUE(std::filesystem::exists(path));
        ZEB_FileStream stream;
        EXPECT_EQ(stream.OpenFile(path.c_str()), length == 255);
    }
}

TEST(RecordingStreamPathTest, AKt7EndingInAnyCaseIsIndexed) {
    TempDir dir;
    const Bytes chunked = Build(Format::Chunked, Recording{});
    const Bytes indexed = Build(Format::Indexed, Recording{});
    struct Case {
        const char* name;
        // Refers to the two byte sets above, which outlive the table.
        const Bytes& bytes;
        bool opens;
        bool hasAudio;  // only the chunked parse finds audio
    };
    const Case cases[] = {
        {"a.qrd", chunked, true, true},   {"a.QRD", chunked, true, true},
        {"a.KT7", indexed, true, false},  {"a.Kt7", indexed, true, false},
        {"a.kt7", indexed, true, false},  {"a.kt7.qrd", chunked, true, true},
        {"a_kt7", chunked, true, true},   {"a.qrd.kt7", indexed, true, false},
        {"a.KT7", chunked, false, false}, {"a.kt7", chunked, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.bytes);
        {
            // The inner block ends the stream's life before the file is removed, which some
            // systems refuse while a file is open.
            ZEB_FileStream stream;
            ASSERT_EQ(stream.OpenFile(path.c_str()), c.opens);
            AUDIO_INFO* audio = nullptr;
            EXPECT_EQ(stream.GetAudioInfo(audio), c.hasAudio);
        }
        // Names that differ only in case are one file on some systems.
        std::filesystem::remove(path);
    }
}

TEST(ParseTimeStringTest, ConvertsDigitsToUnixTime) {
    testsupport::ScopedTimeZone zone(testsupport::kUtc);
    struct Case {
        const char* text;
        std::int64_t seconds;
    };
    // Texts with no usable digits, dates before 1970 and dates after the year 3000 all give -1.
    // The text cut after the hour counts as 05:00:00, which is 367 seconds less than 05:06:07.
    const Case cases[] = {
        {"19700101000000", 0},          {"19691231000000", -1},
        {"20120304050607", 1330837567}, {"30010101000000", -1},
        {"20121301000000", 1356998400},  // month 13 is January of the next year
        {"20120304050660", 1330837620},  // second 60 is the next minute
        {"2012030405", 1330837200},      // missing groups count as 0
        {"abcdefghijklmn", -1},         {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fixtures::TimeField field = fixtures::TimeTextOf(c.text);
        EXPECT_EQ(ZEB_FileStream::ParseTimeString(reinterpret_cast<const char*>(field.data())),
                  c.seconds);
    }
    // A null pointer gives 0, unlike unusable text, so this result cannot be told from the first
    // second of 1970.
    EXPECT_EQ(ZEB_FileStream::ParseTimeString(nullptr), 0);
}

// The range ends in the year 3000, far beyond what a 32-bit time holds.
TEST(ParseTimeStringTest, ConvertsTimesBeyond2038) {
    testsupport::ScopedTimeZone zone(testsupport::kUtc);
    struct Case {
        const char* text;
        std::int64_t seconds;
    };
    // The first two texts are one second apart, on either side of the largest signed 32-bit value.
    // The last is the final second before the range ends.
    const Case cases[] = {
        {"20380119031407", 2147483647},
        {"20380119031408", 2147483648},
        {"21000101000000", 4102444800},
        {"30001231235959", 32535215999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fixtures::TimeField field = fixtures::TimeTextOf(c.text);
        EXPECT_EQ(ZEB_FileStream::ParseTimeString(reinterpret_cast<const char*>(field.data())),
                  c.seconds);
    }
}

}  // namespace

/*
 * Tests SeekToSecond of ZEB_FileStream on recordings built into temporary directories, checking
 * its result, the seconds it writes back, the file position and the bytes of the next record read.
 * The one argument carries the requested second in and the second reached out, counted from the
 * first video frame at or after the place where the search starts. The fixture shares the record
 * offsets of the last build and the open stream, so a test builds a recording before it asks for
 * an offset and opens it before it reads. Later tests vary the section table, take the path away
 * from the open file, and forbid writing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "FrameTestSupport.h"
#include "RecordingWriter.h"
#include "reader/ZEB_FileStream.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

using fixtures::FrameRecord;
using frametests::Frame;

// Leaves room in int32_t on both sides: the cases below go from 100 s before it to 3,000,000 s
// after it.
constexpr int32_t kT0 = 1'000'000'000;

// A frame with 60 bytes of video and 8 of audio, sec seconds after kT0.
FrameRecord At(int32_t sec, uint8_t keyFrame, uint16_t timeMs = 0) {
    // 60 bytes of video put the record above the 50 that the cases below need for a video frame.
    return Frame(kT0 + sec, 60, 8, keyFrame, timeMs);
}

class TimeSeekTest : public ::testing::Test {
protected:
    // Writes an indexed recording whose first section starts at record
    // `first`, and opens it.
    void Open(const std::vector<FrameRecord>& frames, size_t first = 0) {
        // The recording is built twice: the first build only yields the record offsets, the second
        // stores one of them in the section table. This relies on the value of fileOffset not
        // moving any record.
        fixtures::IndexedRecording recording = frametests::OneSection(frames);
        recording.offsets = fixtures::SectionOffsets::AsGiven;
        fixtures::BuildIndexed(recording, &m_layout);
        recording.sections[0].fileOffset = static_cast<int32_t>(m_layout.frameOffsets.at(first));
        m_path = m_dir.Write("seek.kt7", fixtures::BuildIndexed(recording, &m_layout));
        m_stream = std::make_unique<ZEB_FileStream>();
        // A failed assertion leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(m_stream->OpenFile(m_path.c_str()));
    }

    // Valid for the last build that filled m_layout; a record number out of range throws.
    int Offset(size_t record) const { return static_cast<int>(m_layout.frameOffsets.at(record)); }

    // Reads the record at the current position and moves past it; none when ReadFrame fails.
    std::optional<std::vector<uint8_t>> Next() {
        std::vector<uint8_t> buffer(frametests::kLimit);
        // Goes in as the room in the buffer and comes back as the length of the record.
        int length = frametests::kLimit;
        if (!m_stream->ReadFrame(reinterpret_cast<char*>(buffer.data()), &length)) {
            return std::nullopt;
        }
        buffer.resize(static_cast<size_t>(length));
        return buffer;
    }

    // Members are destroyed in reverse order, so the stream goes before the directory that holds
    // its file.
    fixtures::TempDir m_dir;
    fixtures::Layout m_layout;
    std::string m_path;
    std::unique_ptr<ZEB_FileStream> m_stream;
};

struct SeekCase {
    const char* name;
    std::vector<FrameRecord> frames;
    int request;
    // The record landed on, none when the seek fails.
    std::optional<size_t> lands;
    // Expected report of a seek that succeeds; a failed one is checked against the request
    // instead.
    int seconds = 0;
    // Record the first section points at. With 1, a record in front of it at -100 s does not
    // become the zero point.
    size_t first = 0;
};

TEST_F(TimeSeekTest, LandsOnTheFirstKeyFrameAtOrAfterTheRequest) {
    // Times are compared to the millisecond but reported in whole seconds, rounded down: from
    // 0.500 s to 12.460 s is 11.96 s, reported as 11, while 10.499 s is only 9.999 s in and too
    // early for a request of 10. Records with 49 bytes of video neither set the zero point nor get
    // landed on. Once a frame has reached the request, the next key frame is taken even if its
    // time went back: with frames at 0, 5 and -3 s, a request of 4 lands on the last and reports
    // 0, not -3.
    const std::vector<SeekCase> cases = {
        {"key frames at 9 and 11 s, request 10",
         {At(0, 1), At(3, 0), At(9, 1), At(10, 0), At(11, 1), At(12, 1)},
         10,
         4,
         11},
        {"a key frame exactly at the request", {At(0, 1), At(4, 0), At(5, 1), At(6, 1)}, 5, 2, 5},
        {"a frame exactly at the request that is no key frame",
         {At(0, 1), At(5, 0), At(6, 1)},
         5,
         2,
         6},
        {"key frame values 2 and 255 are no key frames",
         {At(0, 1), At(3, 2), At(4, 255), At(5, 1)},
         3,
         3,
         5},
        {"11.96 s reports 11", {At(0, 1, 500), At(12, 1, 460)}, 11, 1, 11},
        {"9.999 s is before 10 s", {At(0, 1, 500), At(10, 1, 499), At(10, 1, 500)}, 10, 2, 10},
        {"the zero point is the first record with 50 bytes of video",
         {Frame(kT0 - 100, 0, 40, 1), Frame(kT0 - 50, 49, 0, 1), At(0, 0), At(1, 0),
          Frame(kT0 + 3, 49, 0, 1), At(3, 1), At(4, 1)},
         3,
         5,
         3},
        {"the search starts at the first section", {At(-100, 1), At(0, 0), At(2, 1)}, 2, 2, 2, 1},
        {"an earlier time counts as before the request", {At(0, 1), At(-20, 1), At(3, 1)}, 2, 2, 3},
        {"a key frame before the first video frame reports 0",
         {At(0, 0), At(5, 0), At(-3, 1)},
         4,
         2,
         0},
        {"frames 3,000,000 s apart", {At(0, 1), At(3'000'000, 1)}, 3'000'000, 1, 3'000'000},
        {"past the last key frame", {At(0, 1), At(5, 1), At(6, 0)}, 6, std::nullopt},
        {"past the last video frame",
         {At(0, 1), At(5, 1), Frame(kT0 + 9, 49, 0, 1)},
         7,
         std::nullopt},
        {"3,000,000 s into a short recording", {At(0, 1), At(5, 1)}, 3'000'000, std::nullopt},
        {"no record with 50 bytes of video",
         {Frame(kT0, 49, 0, 1), Frame(kT0 + 1, 0, 100, 1), Frame(kT0 + 2, 49, 0, 1)},
         1,
         std::nullopt},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Open(c.frames, c.first));
        // Play one record first, so that a failed seek has a place to keep.
        ASSERT_TRUE(Next());
        // Plain reading starts at record 0 even where the first section starts at record 1, so one
        // read ends at record 1 in every case.
        const int before = m_stream->GetPosition();
        ASSERT_EQ(before, Offset(1));

        int seconds = c.request;
        ASSERT_EQ(m_stream->SeekToSecond(&seconds), c.lands.has_value());
        if (!c.lands) {
            // A failed seek must leave both the argument and the position alone, so playback goes
            // on with record 1.
            EXPECT_EQ(seconds, c.request);
            EXPECT_EQ(m_stream->GetPosition(), before);
            EXPECT_EQ(Next(), frametests::RecordBytes(c.frames[1]));
            continue;
        }
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(m_stream->GetPosition(), Offset(*c.lands));
        EXPECT_EQ(Next(), frametests::RecordBytes(c.frames[*c.lands]));
    }
}

// A section table in the wrong order, or with offsets that are no record
// starts, must not hide frames from a seek.
TEST_F(TimeSeekTest, StartsAtTheEarliestSectionOffsetThatIsARecordStart) {
    const std::vector<FrameRecord> frames = {At(0, 1), At(1, 0), At(2, 1), At(3, 0),
                                             At(4, 1), At(5, 1), At(6, 1)};
    // Offsets of the sections, given as record numbers, and bytes past them.
    struct Place {
        size_t record;
        // Added to the record's offset; negative values reach back into the header.
        int32_t past = 0;
    };
    struct StartCase {
        const char* name;
        std::vector<Place> sections;
        // The record a seek to 0 lands on.
        size_t start;
    };
    // The records begin after 57 bytes plus 14 for each section. With one section record 0 is at
    // 71, and 71 + 7 - 57 - 14 gives 7; three sections need 3 * 14 for the same result. Where no
    // offset is a record start, the search falls back to record 0.
    const std::vector<StartCase> cases = {
        {"sections in order", {{0}, {2}, {4}}, 0},
        {"sections in reverse order", {{4}, {2}, {0}}, 0},
        {"a lone section at offset 7, inside the header", {{0, 7 - 57 - 14}}, 0},
        {"a first offset of 7, inside the header", {{0, 7 - 57 - 3 * 14}, {2}, {4}}, 2},
        {"a first offset inside a record", {{0, 5}, {2}, {4}}, 2},
        {"no offset a record start", {{0, 5}, {2, 3}, {4, 1}}, 0},
        {"offsets beyond the file", {{6, 1000}, {6, 2000}, {6, 100000}}, 0},
        {"the earliest record start last", {{5}, {4, 9}, {3}}, 3},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::IndexedRecording recording = frametests::OneSection(frames);
        recording.offsets = fixtures::SectionOffsets::AsGiven;
        // The number of sections shifts the records, so the table gets its final size before the
        // build that measures the offsets.
        recording.sections.assign(c.sections.size(), frametests::Everything());
        fixtures::BuildIndexed(recording, &m_layout);
        for (size_t i = 0; i < c.sections.size(); ++i) {
            recording.sections[i].fileOffset = Offset(c.sections[i].record) + c.sections[i].past;
        }
        m_path = m_dir.Write("sections.kt7", fixtures::BuildIndexed(recording, &m_layout));
        m_stream = std::make_unique<ZEB_FileStream>();
        ASSERT_TRUE(m_stream->OpenFile(m_path.c_str()));

        int seconds = 0;
        // A request of 0 takes the start itself, key frame or not: record 3, where the last case
        // lands, is none.
        ASSERT_TRUE(m_stream->SeekToSecond(&seconds));
        EXPECT_EQ(m_stream->GetPosition(), Offset(c.start));
        EXPECT_EQ(Next(), frametests::RecordBytes(frames[c.start]));
        // Times count from the first video frame from there on.
        seconds = 1;
        const int zero = static_cast<int>(c.start);
        ASSERT_TRUE(m_stream->SeekToSecond(&seconds));
        // Frames are one second apart, so the record number less the start is the time. From start
        // 0 or 2 the next frame is no key frame and the seek reports 2; from start 3, record 4 is
        // one and it reports 1.
        const size_t key = frames[c.start + 1].keyFrame == 1 ? c.start + 1 : c.start + 2;
        EXPECT_EQ(seconds, static_cast<int>(key) - zero);
        EXPECT_EQ(Next(), frametests::RecordBytes(frames[key]));
    }
}

TEST_F(TimeSeekTest, RequestsOfZeroOrLessGoToTheFirstSectionWithoutASecondHandle) {
    const std::vector<FrameRecord> frames = {At(-5, 1), At(0, 1), At(1, 0), At(2, 1), At(3, 0)};
    ASSERT_NO_FATAL_FAILURE(Open(frames, 1));
    ASSERT_TRUE(Next());
    ASSERT_TRUE(Next());
    // Three reads take the position past record 1, so the seeks below have to move back.
    ASSERT_TRUE(Next());

    std::error_code error;
    // Where an open file can be removed, its path is now gone and a seek that opened it again
    // would fail. Where removal is refused, the loop still checks the landing place.
    const bool removed = std::filesystem::remove(m_path, error);
    // INT_MIN is included because negating it, or scaling it to milliseconds in an int, would
    // overflow.
    for (int request : {0, -5, INT_MIN}) {
        SCOPED_TRACE(request);
        int seconds = request;
        ASSERT_TRUE(m_stream->SeekToSecond(&seconds));
        EXPECT_EQ(seconds, 0);
        EXPECT_EQ(m_stream->GetPosition(), Offset(1));
        EXPECT_EQ(Next(), frametests::RecordBytes(frames[1]));
        ASSERT_TRUE(Next());
    }
    if (!removed) GTEST_SKIP() << "an open recording cannot be removed here";
    // The open file is still there for a seek, without its path.
    int seconds = 2;
    EXPECT_TRUE(m_stream->SeekToSecond(&seconds));
    EXPECT_EQ(seconds, 2);
    EXPECT_EQ(Next(), frametests::RecordBytes(frames[3]));
}

// A seek walks the file that is open, whatever its path names by now.
TEST_F(TimeSeekTest, ScansTheOpenFileWhenItsPathNamesAnotherOne) {
    namespace fs = std::filesystem;
    struct PathCase {
        const char* name;
        // Makes the relative path "seek.kt7" name `other` instead of the open
        // recording in `here`; false where the platform refuses.
        bool (*replace)(const fs::path& here, const fs::path& other);
    };
    // Both replacements leave the working directory changed, so that "seek.kt7" resolves to the
    // other recording; the caller has to change it back.
    const std::vector<PathCase> cases = {
        {"another recording renamed over it",
         [](const fs::path& here, const fs::path& other) {
             std::error_code error;
             fs::rename(other, here / "seek.kt7", error);
             fs::current_path(here);
             return !error;
         }},
        {"the working directory changed under a relative path",
         [](const fs::path& /*here*/, const fs::path& other) {
             fs::rename(other, other.parent_path() / "seek.kt7");
             fs::current_path(other.parent_path());
             return true;
         }},
    };
    // Both recordings have a key frame 2 s in, but behind records of different sizes.
    const std::vector<FrameRecord> frames = {At(0, 1), At(1, 0), At(2, 1), At(3, 1)};
    // Other offsets and times: its key frame at 2 s lies where this one has none.
    const std::vector<FrameRecord> others = {Frame(kT0 + 50, 300, 0, 1), Frame(kT0 + 51, 200),
                                             Frame(kT0 + 52, 100, 0, 1)};
    const fs::path home = fs::current_path();
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TempDir here;
        const fixtures::TempDir elsewhere;
        here.Write("seek.kt7", fixtures::BuildIndexed(frametests::OneSection(frames)));
        const fs::path other =
            elsewhere.Write("other.kt7", fixtures::BuildIndexed(frametests::OneSection(others)));
        fs::current_path(here.Root());
        m_stream = std::make_unique<ZEB_FileStream>();
        ASSERT_TRUE(m_stream->OpenFile("seek.kt7"));
        // Leaves the directory in which the relative path was valid, before the path is made to
        // name something else.
        fs::current_path(home);

        const bool replaced = c.replace(here.Root(), other);
        int seconds = 2;
        const bool sought = replaced && m_stream->SeekToSecond(&seconds);
        // Restored before any assertion can leave the test, as the working directory belongs to
        // the whole process and here is a temporary one.
        fs::current_path(home);
        if (!replaced) {
            std::printf("[ SKIPPED  ] %s: an open file cannot be replaced here\n", c.name);
            continue;
        }
        ASSERT_TRUE(sought);
        EXPECT_EQ(seconds, 2);
        // This is the check that tells the files apart: a walk of the other recording would report
        // 2 s too, but give an offset that is no key frame here.
        EXPECT_EQ(Next(), frametests::RecordBytes(frames[2]));
        // The stream is a fixture member and would outlive both directories of this round, so the
        // file is closed first.
        m_stream.reset();
    }
}

#if defined(__linux__)
// Reports whether anybody opened the file for writing or wrote to it.
class WriteWatch {
public:
    // Non-blocking, so that SawWriting gets an error instead of waiting once the events are used
    // up.
    explicit WriteWatch(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // IN_CLOSE_WRITE comes when a handle opened for writing is closed, even if nothing was
        // written through it.
        if (m_fd >= 0 && inotify_add_watch(m_fd, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~WriteWatch() {
        if (m_fd >= 0) close(m_fd);
    }
    // The object owns the descriptor; a copy would close it a second time.
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    bool Works() const { return m_fd >= 0; }
    // Drains the queue, so a later call reports only what happened since. Without a working watch
    // the read fails and the answer is false, so ask Works() first.
    bool SawWriting() const {
        alignas(inotify_event) char events[4096];
        bool wrote = false;
        for (;;) {
            const ssize_t n = read(m_fd, events, sizeof events);
            if (n <= 0) return wrote;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                wrote = wrote || (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0;
                // Events vary in size: each header is followed by len bytes of name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    // -1 when the watch could not be set up.
    int m_fd;
};
#endif

TEST_F(TimeSeekTest, WorksOnARecordingThatMayNotBeWritten) {
    const std::vector<FrameRecord> frames = {At(0, 1), At(1, 0), At(2, 1), At(3, 1)};
    fixtures::IndexedRecording recording = frametests::OneSection(frames);
    m_path = m_dir.Write("read-only.kt7", fixtures::BuildIndexed(recording, &m_layout));
    namespace fs = std::filesystem;
    fs::permissions(m_path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto modified = fs::last_write_time(m_path);
    // The permissions do not bind a privileged user; then only the watch tells.
    const bool permissionsBind = !std::ofstream(m_path, std::ios::binary | std::ios::app).is_open();
    // Stays false on platforms without the watch, so the check at the end compiles and works there
    // too.
    bool watched = false;
#if defined(__linux__)
    WriteWatch watch(m_path);
    watched = watch.Works();
#endif

    m_stream = std::make_unique<ZEB_FileStream>();
    ASSERT_TRUE(m_stream->OpenFile(m_path.c_str()));
    int seconds = 2;
    ASSERT_TRUE(m_stream->SeekToSecond(&seconds));
    EXPECT_EQ(seconds, 2);
    EXPECT_EQ(Next(), frametests::RecordBytes(frames[2]));
    seconds = 0;
    EXPECT_TRUE(m_stream->SeekToSecond(&seconds));
    EXPECT_EQ(Next(), frametests::RecordBytes(frames[0]));

    EXPECT_EQ(fs::last_write_time(m_path), modified);
#if defined(__linux__)
    if (watched) {
        EXPECT_FALSE(watch.SawWriting()) << "the recording was opened for writing";
    }
#endif
    // With permissions that bind, a stream that insisted on write access would have failed to open
    // above. With neither them nor a watch, an unchanged modification time does not show how the
    // file was opened.
    if (!permissionsBind && !watched) {
        GTEST_SKIP() << "seeking worked, but this user may write read-only files and no file "
                        "watch is available to tell whether the recording was opened for writing";
    }
}

}  // namespace

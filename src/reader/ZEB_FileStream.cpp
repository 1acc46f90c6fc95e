/*
 * Opens a recording, keeps what its header tells and answers questions about its times, sections
 * and media formats. OpenFile clears the former state, picks the parser by the path's ending and
 * notes where the records begin; LearnTimeSpan then gathers the announced times through
 * GetFileInfo and FindSection, and drops them when the first record contradicts them. The section
 * table stays in its raw bytes and is decoded entry by entry on request. The key frame state is
 * shared with the thread that extends the index, so it is reset under a lock.
 */
#include "reader/ZEB_FileStream.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Must be lower case: EndsWith folds the letters of the path, not those of the ending.
constexpr char kIndexedEnding[] = ".kt7";
constexpr int kTimeFieldWidths[] = {4, 2, 2, 2, 2, 2};
// The latest time the conversion accepts: 3000-12-31 23:59:59 UTC.
constexpr std::int64_t kLatestTime = 32535215999;

// The path's length, or -1 when it is longer than maxLength.
int BoundedLength(const char* path, int maxLength) {
    // The bound is inclusive, as the terminator may stand right after the last allowed character:
    // with maxLength 255, a zero at index 255 gives length 255.
    for (int i = 0; i <= maxLength; ++i) {
        if (path[i] == '\0') return i;
    }
    return -1;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignores letter case, as Windows does: ".KT7" from FAT media is indexed too.
bool EndsWith(const char* text, int length, const char* ending) {
    const int endingLength = static_cast<int>(std::strlen(ending));
    if (length < endingLength) return false;
    const char* tail = text + length - endingLength;
    for (int i = 0; i < endingLength; ++i) {
        if (LowerAscii(tail[i]) != ending[i]) return false;
    }
    return true;
}

// The 64-bit conversion also where time_t is 32-bit (32-bit Windows).
std::int64_t LocalStandardTime(std::tm& value) {
#if defined(_WIN32)
    return static_cast<std::int64_t>(_mktime64(&value));
#else
    return static_cast<std::int64_t>(std::mktime(&value));
#endif
}

}  // namespace

ZEB_FileStream::ZEB_FileStream()
    : m_fileSize(0),
      m_sectionTable(nullptr),
      m_path{},
      m_sectionCount(0),
      m_encoderType(0),
      m_videoFormat(0),
      m_isChunked(true),
      m_fileInfo{},
      m_videoInfo{},
      m_audioInfo{},
      m_sectionsRead(0),
      m_described(false),
      m_firstRecord(-1),
      m_seekStart(-1) {}

ZEB_FileStream::~ZEB_FileStream() = default;

// A null or overlong path is refused before anything changes, so what is known of the former
// recording survives such a call.
bool ZEB_FileStream::OpenFile(const char* path) {
    if (path == nullptr) return false;
    const int length = BoundedLength(path, kMaxPath);
    if (length < 0) return false;
    // The copy below leaves out the terminator; these zeros supply it.
    std::memset(m_path, 0, sizeof m_path);
    std::memcpy(m_path, path, length);
    m_isChunked = !EndsWith(m_path, length, kIndexedEnding);
    ResetParse();

    if (!m_file.Open(m_path, FILE_IO_READ | FILE_IO_BINARY)) return false;
    m_fileSize = m_file.GetSize64();
    // m_fileSize must be set before the parsers run: the chunked one checks the announced section
    // count against it.
    const bool parsed = m_fileSize > 0 && (m_isChunked ? ParseChunks() : ParseIndexedHeader());
    // Nothing of a rejected file may be played.
    if (!parsed) m_file.Close();
    // Both fields come before LearnTimeSpan, which needs them: GetFileInfo refuses while
    // m_described is false, and the first record is read at m_firstRecord. After a failed parse it
    // therefore just empties the span.
    m_described = parsed;
    m_firstRecord = parsed ? m_file.Tell64() : -1;
    LearnTimeSpan();
    // The index gets a handle of its own, so that ExtendKeyFrames can read beside playback.
    // Whether this succeeds does not change the result of opening.
    if (parsed) m_indexFile.OpenDuplicate(m_file);
    return parsed;
}

void ZEB_FileStream::ResetParse() {
    // Cleared along with the buffer it may point into, so that it never outlives the entries.
    m_sectionTable = nullptr;
    m_chunkedSections.reset();
    m_sectionCount = 0;
    m_sectionsRead = 0;
    ForgetKeyFrames();
    m_described = false;
    m_fileInfo = FILE_INFO{};
    ClearMediaDescriptions();
}

void ZEB_FileStream::ClearMediaDescriptions() {
    m_videoFormat = 0;
    m_encoderType = 0;
    m_videoInfo = VIDEO_INFO{};
    m_audioInfo = AUDIO_INFO{};
}

// The times and the section table stay: a host asks for them after
// playback has ended, until it opens the next recording.
void ZEB_FileStream::CloseFile() {
    // m_described stays set, which is what lets GetFileInfo go on answering.
    m_file.Close();
    std::memset(m_path, 0, sizeof m_path);
    ForgetKeyFrames();
    ClearMediaDescriptions();
}

void ZEB_FileStream::ForgetKeyFrames() {
    m_indexFile.Close();
    m_indexKeys = {};
    m_cacheRead = false;
    m_cacheEnd = 0;
    m_seekReadCache = false;
    // The lock covers the index and the seek start only. The handle and m_indexKeys above are used
    // by ExtendKeyFrames without it, so that call must not be running when a recording is opened
    // or closed.
    const std::lock_guard lock(m_keyFrameLock);
    m_keyFrames.Reset();
    m_seekStart = -1;
    m_unconfirmed.reset();
    m_soundNext = -1;
}

bool ZEB_FileStream::WriteData(const char* data, int length) {
    return m_file.Write(data, length) == length;
}

// The chunk readers check their sizes first, so that no negative distance takes the file
// backwards.
bool ZEB_FileStream::SkipForward(int distance) {
    return m_file.Seek(distance, FILE_IO_CURRENT) == distance;
}

// Reads 14 characters without looking for a terminator, so a text that is not null must have that
// many. "20240315083000" splits into 2024, 3, 15, 8, 30 and 0, which become tm_year 124 and tm_mon
// 2.
std::int64_t ZEB_FileStream::ParseTimeString(const char* text) {
    if (text == nullptr) return 0;
    int fields[6] = {};
    const char* cursor = text;
    for (int i = 0; i < 6; ++i) {
        // Four digits at most and a zero after them, where atoi stops.
        char group[5] = {};
        std::memcpy(group, cursor, kTimeFieldWidths[i]);
        fields[i] = std::atoi(group);
        cursor += kTimeFieldWidths[i];
    }
    std::tm value{};
    value.tm_year = fields[0] - 1900;
    value.tm_mon = fields[1] - 1;
    value.tm_mday = fields[2];
    value.tm_hour = fields[3];
    value.tm_min = fields[4];
    value.tm_sec = fields[5];
    // Recordings keep local standard time, also in summer.
    value.tm_isdst = 0;
    // The conversion carries fields that are out of range instead of refusing them: month 13 of
    // 2024 becomes January 2025.
    const std::int64_t seconds = LocalStandardTime(value);
    if (seconds < 0 || seconds > kLatestTime) return -1;
    return seconds;
}

bool ZEB_FileStream::GetFileInfo(std::int64_t& start, std::int64_t& end, int& count) {
    if (!m_described) return false;
    if (m_isChunked) {
        start = ParseTimeString(m_fileInfo.startTimeText);
        end = ParseTimeString(m_fileInfo.endTimeText);
        count = m_sectionCount;
        return true;
    }
    if (m_sectionCount == 0 || m_indexHeader == nullptr) return false;
    const INDEX_HEADER header = INDEX_HEADER::Decode(m_indexHeader.get());
    start = ParseTimeString(header.startTimeText);
    end = ParseTimeString(header.endTimeText);
    count = m_sectionCount;
    return true;
}

bool ZEB_FileStream::FindSection(int index, SectionEntry& entry) const {
    if (m_sectionCount == 0 || m_sectionTable == nullptr) return false;
    if (index < 1 || index > m_sectionCount) return false;
    // Sections count from 1 and entries from 0: with entries of 14 bytes, section 3 starts at byte
    // 28.
    entry = SectionEntry::Decode(m_sectionTable +
                                 static_cast<std::size_t>(index - 1) * SectionEntry::kSize);
    return true;
}

bool ZEB_FileStream::GetSectionInfo(int index, std::int64_t& start, std::int64_t& end) {
    SectionEntry entry{};
    if (!FindSection(index, entry)) return false;
    start = entry.startTime;
    end = entry.endTime;
    return true;
}

bool ZEB_FileStream::GetSectionTimes(int index, int& start, int& end) {
    SectionEntry entry{};
    if (!FindSection(index, entry)) return false;
    start = entry.startTime;
    end = entry.endTime;
    return true;
}

bool ZEB_FileStream::GetSectionOffset(int index, int& offset) {
    SectionEntry entry{};
    if (!FindSection(index, entry)) return false;
    offset = entry.fileOffset;
    return true;
}

bool ZEB_FileStream::GetVideoInfo(int& videoFormat, int& encoderType) {
    if (m_encoderType == 0) return false;
    videoFormat = m_videoFormat;
    encoderType = m_encoderType;
    return true;
}

bool ZEB_FileStream::GetAudioInfo(AUDIO_INFO*& info) {
    if (m_audioInfo.audioParam1 == 0) return false;
    // The next OpenFile or CloseFile clears the contents behind this pointer.
    info = &m_audioInfo;
    return true;
}

int ZEB_FileStream::GetPosition() {
    // ConfirmLanding comes before Tell, so the answer is the position that it leaves.
    if (m_unconfirmed.has_value()) ConfirmLanding();
    return m_file.Tell();
}

// Times that do not convert, and section times of 0, tell nothing.
void ZEB_FileStream::LearnTimeSpan() {
    // Emptied first, so that the early return below leaves no times of the former recording.
    m_timeSpan = RecordTimeSpan{};
    m_search = RecordSearch{};
    std::int64_t start = -1;
    std::int64_t end = -1;
    int count = 0;
    if (!GetFileInfo(start, end, count)) return;
    for (const std::int64_t time : {start, end}) {
        if (time > 0) m_timeSpan.Include(time);
    }
    for (int i = 1; i <= m_sectionCount; ++i) {
        SectionEntry entry{};
        if (!FindSection(i, entry)) break;
        for (const std::int64_t time : {entry.startTime, entry.endTime}) {
            if (time > 0) m_timeSpan.Include(time);
        }
    }
    if (!FirstRecordInSpan()) m_timeSpan = RecordTimeSpan{};
}

// A recorder whose clock was set wrong writes a header of other times than
// its records': a span that the first record contradicts tells nothing.
bool ZEB_FileStream::FirstRecordInSpan() {
    if (m_firstRecord < 0 || !m_timeSpan.Known()) return true;
    // Past the buffer, so that reading starts as it always has.
    unsigned char bytes[FrameHeader::kSize];
    if (!m_file.ReadExactlyAt(m_firstRecord, reinterpret_cast<char*>(bytes), FrameHeader::kSize)) {
        return true;
    }
    const FrameHeader header = FrameHeader::Decode(bytes);
    // The record is judged with an empty span, since the announced times are the very thing under
    // test. One that is not sound proves nothing against them and counts as agreeing, like one
    // that cannot be read.
    return !RecordWalk::Sound(m_file, m_firstRecord, header, bytes, m_fileSize, RecordTimeSpan{}) ||
           RecordResync::WithinSlack(m_timeSpan, header.timeSec);
}

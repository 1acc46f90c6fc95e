// Fuzzes the recording stream: opening, every query, frame reading, the
// video scan, time seeking, the record index and its salvage scan, checking
// the stream's own promises against the input's bytes.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "reader/RecordIndex.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fuzz::Recording;

// A chunked file of 22,000 bytes may claim up to 1000 sections, so this cap keeps the index loop
// in CheckQueries short for large counts.
constexpr int kMaxSectionQueries = 200;
// A record takes at least 24 bytes, so a loop of good reads reaches this limit only in a recording
// of about 2.4 MB or more.
constexpr int kMaxReads = 100000;
// SUBS header and entry: the least room one chunked section takes.
constexpr std::int64_t kChunkedSectionBytes = 22;
constexpr std::int64_t kLatestTime = 32535215999;  // 3000-12-31 23:59:59 UTC

// Allocated on the first call and reused for later inputs, so it still holds the previous frame
// until ReadFrame overwrites it.
char* FrameBuffer() {
    static const std::unique_ptr<char[]> buffer(new char[fuzz::kMaxRecord]);
    return buffer.get();
}

bool IsIndexed(const Recording& recording) {
    // The length test comes first because size() - 4 would wrap around for a shorter path.
    return recording.path.size() >= 4 &&
           recording.path.compare(recording.path.size() - 4, 4, ".kt7") == 0;
}

void CheckTime(std::int64_t time) {
    FUZZ_CHECK(time == -1 || (time >= 0 && time <= kLatestTime), "a recording time converts");
}

// Returns the section count once it is bounded by the file's size, and CheckSection then uses it
// as the upper end of the valid indexes.
int CheckFileInfo(ZEB_FileStream& stream, const Recording& recording) {
    std::int64_t start = 0;
    std::int64_t end = 0;
    int count = 0;
    const bool ok = stream.GetFileInfo(start, end, count);
    const auto size = static_cast<std::int64_t>(recording.size);
    if (IsIndexed(recording)) {
        FUZZ_CHECK(ok, "an opened indexed recording has its file info");
        FUZZ_CHECK(count >= 1 && count <= 100, "indexed section count");
        // Three sections need 57 + 42 = 99 bytes, and the limit of 100 sections needs 1457.
        FUZZ_CHECK(57 + 14 * std::int64_t{count} <= size, "the indexed table lies in the file");
    } else {
        FUZZ_CHECK(ok, "a chunked recording always has its file info");
        // The constant is 64-bit, so the product cannot overflow even for a count near INT_MAX.
        FUZZ_CHECK(count >= 0 && count * kChunkedSectionBytes <= size,
                   "chunked sections fit in the file");
    }
    CheckTime(start);
    CheckTime(end);
    return count;
}

void CheckSection(ZEB_FileStream& stream, int index, int count) {
    // The outputs start at a marker value, so that a refused query that writes to one of them
    // shows up below.
    std::int64_t start64 = 0x1234;
    std::int64_t end64 = 0x1234;
    int start32 = 0x1234;
    int end32 = 0x1234;
    int offset = 0x1234;
    const bool info = stream.GetSectionInfo(index, start64, end64);
    const bool times = stream.GetSectionTimes(index, start32, end32);
    const bool place = stream.GetSectionOffset(index, offset);
    const bool inRange = index >= 1 && index <= count;
    FUZZ_CHECK(info == inRange && times == inRange && place == inRange,
               "sections answer exactly for 1..count");
    if (!inRange) {
        FUZZ_CHECK(start64 == 0x1234 && end64 == 0x1234 && start32 == 0x1234 && end32 == 0x1234 &&
                       offset == 0x1234,
                   "a refused section query leaves its outputs");
        return;
    }
    // The int values are widened for the comparison, so a 64-bit time outside the int range fails
    // here.
    FUZZ_CHECK(start64 == start32 && end64 == end32, "64-bit and 32-bit section times agree");
}

void CheckQueries(ZEB_FileStream& stream, const Recording& recording) {
    const int count = CheckFileInfo(stream, recording);
    const int last = count < kMaxSectionQueries ? count : kMaxSectionQueries;
    // Starts at 0, which must be refused because sections count from 1. With 500 sections the loop
    // covers 0 to 200, and the two calls after it try 501 and -1.
    for (int index = 0; index <= last; ++index) CheckSection(stream, index, count);
    CheckSection(stream, count + 1, count);
    CheckSection(stream, -1, count);

    int videoFormat = 0;
    int encoderType = 0;
    if (stream.GetVideoInfo(videoFormat, encoderType)) {
        FUZZ_CHECK(encoderType != 0, "video info means an encoder type");
        if (IsIndexed(recording)) {
            FUZZ_CHECK(videoFormat == 0 && encoderType <= 0xFFFF, "indexed video info");
        }
    }
    // Starts as null, so a call that reports success without setting the pointer is caught.
    AUDIO_INFO* audio = nullptr;
    if (stream.GetAudioInfo(audio)) {
        FUZZ_CHECK(!IsIndexed(recording), "an indexed recording has no audio info");
        FUZZ_CHECK(audio != nullptr && audio->audioParam1 != 0, "audio info means audio");
    }
}

// A header of 24 zero bytes is damage, as is a record beyond the limit or
// the file.
bool SoundAt(const Recording& recording, std::int64_t offset) {
    const std::int64_t remaining = static_cast<std::int64_t>(recording.size) - offset;
    if (remaining < fuzz::kHeaderBytes) return false;
    const std::uint8_t* header = recording.bytes + offset;
    const bool zeros =
        std::all_of(header, header + fuzz::kHeaderBytes, [](std::uint8_t b) { return b == 0; });
    const std::int64_t record = fuzz::DecodeHeader(header).RecordLength();
    return !zeros && record <= fuzz::kMaxRecord && record <= remaining;
}

// One ReadFrame from wherever the stream stands: it reads the record there
// exactly when that one is sound, else a sound one further on or nothing,
// and hands out the file's bytes.
bool CheckReadFrame(ZEB_FileStream& stream, const Recording& recording) {
    char* buffer = FrameBuffer();
    const int before = stream.GetPosition();
    int length = fuzz::kMaxRecord;
    const bool ok = stream.ReadFrame(buffer, &length);
    const std::int64_t remaining = static_cast<std::int64_t>(recording.size) - before;
    if (before < 0 || remaining < fuzz::kHeaderBytes) {
        FUZZ_CHECK(!ok, "no frame without a whole header");
        FUZZ_CHECK(length == fuzz::kMaxRecord, "a failed read keeps the length");
        return false;
    }
    const bool sound = SoundAt(recording, before);
    if (!ok) {
        // A record sound by its own fields is refused too when its time lies
        // far outside the recording's span and no sound record follows.
        FUZZ_CHECK(length == fuzz::kMaxRecord, "a failed read keeps the length");
        if (fuzz::DecodeHeader(recording.bytes + before).RecordLength() > fuzz::kMaxRecord) {
            FUZZ_CHECK(stream.GetPosition() == before, "a refused record stays where it is");
        }
        return false;
    }
    const std::int64_t found = static_cast<std::int64_t>(stream.GetPosition()) - length;
    // A record sound by its own fields still gives way to a later one when
    // its time lies far outside the recording's span, or when what follows it
    // is not sound while a sound record starts inside it.
    FUZZ_CHECK(sound ? found >= before : found > before,
               "a sound record is read where it is or passed over, a damaged one gives way to a "
               "later one");
    FUZZ_CHECK(SoundAt(recording, found) &&
                   length == fuzz::DecodeHeader(recording.bytes + found).RecordLength(),
               "the length is 24 + videoLength + audioLength of a sound record");
    FUZZ_CHECK(std::memcmp(buffer, recording.bytes + found, static_cast<std::size_t>(length)) == 0,
               "the record read is the file's bytes");
    return true;
}

void CheckFrames(ZEB_FileStream& stream, const Recording& recording) {
    // The work is done in the condition. The first refused read ends the loop, so records behind
    // it are not reached.
    for (int i = 0; i < kMaxReads && CheckReadFrame(stream, recording); ++i) {
    }
}

// Walks the file through its own handle, because CheckFrames has already moved the stream;
// firstFrame must therefore be taken before that call.
void CheckVideoScan(ZEB_FileStream& stream, const Recording& recording, int firstFrame) {
    BaseFile_IO file;
    // FUZZ_CHECK evaluates its condition exactly once, so the file can be opened inside it.
    FUZZ_CHECK(file.Open(recording.path.c_str(), FILE_IO_READ | FILE_IO_BINARY),
               "a second handle opens the recording");
    file.Seek(firstFrame, FILE_IO_BEGIN);
    std::int64_t previousEnd = firstFrame;
    unsigned char header[fuzz::kHeaderBytes];
    for (int i = 0; i < kMaxReads && stream.ScanNextVideoFrame(header, &file); ++i) {
        const std::int64_t end = file.Tell64();
        // The handle stands behind the record, so its start is found by going back one record
        // length. With 120 bytes of video, 16 of audio and an end at 360, the start is 360 - 160 =
        // 200.
        const std::int64_t start = end - fuzz::DecodeHeader(header).RecordLength();
        FUZZ_CHECK(fuzz::DecodeHeader(header).videoLength >= 50,
                   "the scan stops at 50 bytes of video or more");
        // The start may lie beyond the previous end, since records with less than 50 bytes of
        // video are skipped in between.
        FUZZ_CHECK(end >= 0 && start >= previousEnd, "the scan moves forward over whole records");
        // Just the header must lie inside the file here; the payload of the last record found may
        // be cut off.
        FUZZ_CHECK(start + fuzz::kHeaderBytes <= static_cast<std::int64_t>(recording.size) &&
                       std::memcmp(header, recording.bytes + start, sizeof header) == 0,
                   "the header found is the file's bytes at the record start");
        previousEnd = end;
    }
}

// The index gives the records that the stream reads one after another from
// the first, each as the file's bytes say, passes over a damaged one only
// to a sound one, and gives the reason that the run ends.
void CheckIndex(const Recording& recording, int firstFrame) {
    RecordIndex index(recording.path);
    FUZZ_CHECK(index.Located() && index.FirstOffset() == firstFrame,
               "the index starts where the stream does");
    const auto size = static_cast<std::int64_t>(recording.size);
    std::int64_t expected = firstFrame;
    std::vector<unsigned char> payload;
    for (int i = 0; i < kMaxReads; ++i) {
        const std::optional<RecordInfo> r = index.Next();
        if (!r) break;
        const auto& skipped = index.Skipped();
        // A record sound by its own fields may be passed over too, as the
        // stream passes it over.
        const bool after = !skipped.empty() && skipped.back().first == expected &&
                           skipped.back().second == r->offset && r->offset > expected &&
                           SoundAt(recording, r->offset);
        FUZZ_CHECK((r->offset == expected || after) && r->End() <= size,
                   "records follow whole, or a sound one after a damaged one");
        const fuzz::RecordHeader header = fuzz::DecodeHeader(recording.bytes + r->offset);
        FUZZ_CHECK(r->timeSec == header.timeSec && r->videoLength == header.videoLength &&
                       r->audioLength == header.audioLength &&
                       r->keyFrame == (header.keyFrame == 1) &&
                       r->End() - r->offset <= fuzz::kMaxRecord,
                   "a record is its header's fields");
        FUZZ_CHECK(index.ReadVideo(*r, payload) &&
                       static_cast<std::int64_t>(payload.size()) == r->videoLength,
                   "the video of a whole record reads whole");
        FUZZ_CHECK(payload.empty() ||
                       std::memcmp(payload.data(), recording.bytes + r->offset + fuzz::kHeaderBytes,
                                   payload.size()) == 0,
                   "the video read is the file's bytes");
        expected = r->End();
    }
    if (index.End() == RunEnd::None) return;  // stopped by the bound on reads
    FUZZ_CHECK(index.EndOffset() == expected, "the run ends behind the last whole record");
    const std::int64_t left = size - expected;
    if (left == 0) {
        FUZZ_CHECK(index.End() == RunEnd::EndOfFile, "a run to the file's end ends there");
    } else if (left < fuzz::kHeaderBytes) {
        FUZZ_CHECK(index.End() == RunEnd::CutOff, "a partial header cuts the run off");
    } else {
        const std::int64_t record = fuzz::DecodeHeader(recording.bytes + expected).RecordLength();
        // A record sound by its own fields ends the run too when its time
        // lies far outside the recording's span.
        FUZZ_CHECK(index.End() == (record > fuzz::kMaxRecord ? RunEnd::TooLong : RunEnd::CutOff),
                   "a damaged record with no sound one after it ends the run");
    }
}

// Salvage, on every input whether it opens or not: sound records in file
// order, none overlapping the one before, each its header's fields, and
// the bytes passed over lying between them.
void CheckSalvage(const Recording& recording) {
    RecordIndex index(recording.path, RecordIndex::Mode::Salvage);
    const auto size = static_cast<std::int64_t>(recording.size);
    std::int64_t previousEnd = 0;
    long long records = 0;
    for (; records < kMaxReads; ++records) {
        const std::optional<RecordInfo> r = index.Next();
        if (!r) break;
        FUZZ_CHECK(r->offset >= previousEnd && SoundAt(recording, r->offset) && r->End() <= size,
                   "salvage finds sound records in file order");
        const fuzz::RecordHeader header = fuzz::DecodeHeader(recording.bytes + r->offset);
        FUZZ_CHECK(r->timeSec == header.timeSec && r->timeMs == header.timeMs && r->timeMs < 1000 &&
                       r->videoLength == header.videoLength && r->audioLength == header.audioLength,
                   "a salvaged record is its header's fields, its milliseconds below 1000");
        previousEnd = r->End();
    }
    if (!index.Located()) FUZZ_CHECK(records == 0, "salvage without a first record finds none");
    std::int64_t last = 0;
    for (const auto& [from, to] : index.Skipped()) {
        FUZZ_CHECK(from >= last && from < to && to <= size, "skipped ranges lie in file order");
        last = to;
    }
    if (index.End() == RunEnd::EndOfFile) {
        FUZZ_CHECK(previousEnd == size, "a salvage run to the end ends at the last record");
    }
}

void CheckSeek(ZEB_FileStream& stream, const Recording& recording, int firstFrame, int request) {
    const int before = stream.GetPosition();
    int seconds = request;
    const bool ok = stream.SeekToSecond(&seconds);
    const int after = stream.GetPosition();
    if (!ok) {
        FUZZ_CHECK(seconds == request, "a failed seek keeps the seconds");
        FUZZ_CHECK(after == before, "a failed seek keeps the position");
        return;
    }
    FUZZ_CHECK(seconds >= 0, "the seconds reached are not negative");
    if (request <= 0) {
        FUZZ_CHECK(seconds == 0, "a seek to 0 or less reports 0");
        int offset = 0;
        FUZZ_CHECK(stream.GetSectionOffset(1, offset), "a seek needs a first section");
        const std::int64_t start = stream.SeekStart();
        bool atSection = false;
        for (int i = 1; stream.GetSectionOffset(i, offset); ++i) atSection |= offset == start;
        FUZZ_CHECK(start == firstFrame || (atSection && start > firstFrame),
                   "a seek to 0 goes to the first record or to a section's offset after it");
        if (before >= 0) FUZZ_CHECK(after == start, "a seek to 0 goes where seeks start");
    } else {
        FUZZ_CHECK(after >= 0 && after + std::int64_t{fuzz::kHeaderBytes} <=
                                     static_cast<std::int64_t>(recording.size),
                   "a seek lands on a header inside the file");
        const fuzz::RecordHeader header = fuzz::DecodeHeader(recording.bytes + after);
        FUZZ_CHECK(header.keyFrame == 1 && header.videoLength >= 50,
                   "a seek lands on a key frame with video");
    }
    CheckReadFrame(stream, recording);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Recording recording = fuzz::WriteRecording(data, size);
    CheckSalvage(recording);
    {
        ZEB_FileStream stream;
        if (!stream.OpenFile(recording.path.c_str())) {
            FUZZ_CHECK(stream.GetPosition() == -1, "a refused recording is closed");
            return 0;
        }
        CheckQueries(stream, recording);
        const int firstFrame = stream.GetPosition();
        FUZZ_CHECK(firstFrame >= 0 && firstFrame <= static_cast<int>(recording.size),
                   "an opened recording stands inside the file");
        CheckFrames(stream, recording);
        CheckVideoScan(stream, recording, firstFrame);
        CheckIndex(recording, firstFrame);
        stream.CloseFile();
        FUZZ_CHECK(stream.GetPosition() == -1, "a closed stream has no position");
    }
    // A fresh stream: reading to the end left the first one in its failed state.
    ZEB_FileStream stream;
    FUZZ_CHECK(stream.OpenFile(recording.path.c_str()), "a recording opens a second time");
    const int firstFrame = stream.GetPosition();
    for (const int request : {0, 1, 7, INT_MAX}) CheckSeek(stream, recording, firstFrame, request);
    return 0;
}

// What a walk over every frame record says about a recording against what
// its header and sections announce: the findings of `check`, and the
// warnings of `info`.
#ifndef LOCALPLAYER_CHECK_RECORD_CHECK_H
#define LOCALPLAYER_CHECK_RECORD_CHECK_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/RecordingSummary.h"
#include "reader/RecordIndex.h"
#include "reader/ZEB_FileStream.h"

namespace localplayer {

struct TimeJump {
    long long frame = 0;  // the frame after the jump, from 1
    std::int64_t offset = 0;
    long long fromMs = 0;
    long long toMs = 0;
};

// A byte range that holds no sound record, and what lies around it.
struct DamagedSpan {
    enum class Kind {
        Skipped,      // the records go on after it
        Description,  // the header, chunks or section table: salvage passed it
        CutOff,       // the last record, cut off by the end of the file
        TooLong,      // a record claiming more than the player reads, to the end
        Unreadable,   // the file could not be read on
    };
    Kind kind = Kind::Skipped;
    std::int64_t fromOffset = 0;
    std::int64_t toOffset = 0;
    // The last sound record before it and the first after it, with their
    // numbers from 1.
    std::optional<RecordInfo> before;
    long long beforeFrame = 0;
    std::optional<RecordInfo> after;
    long long afterFrame = 0;
    // Frames the span held, from the time it covers or its bytes; -1 unknown.
    long long framesLost = -1;
};

struct RecordFindings {
    long long frames = 0;
    long long keyFrames = 0;
    std::uint64_t videoBytes = 0;
    std::uint64_t audioBytes = 0;
    std::optional<RecordInfo> first;
    std::optional<RecordInfo> last;  // the last whole record
    std::optional<RecordInfo> firstKey;
    long long firstKeyFrame = 0;  // its number, from 1
    // The first key frame with enough video to decode from, and its number.
    std::optional<RecordInfo> firstPicture;
    long long firstPictureFrame = 0;
    RunEnd end = RunEnd::None;
    std::int64_t endOffset = 0;  // where the whole records end
    std::int64_t fileSize = 0;
    std::vector<TimeJump> backwards;
    std::vector<TimeJump> leaps;  // forward, longer than every gap between sections
    long long outsideSections = 0;
    std::vector<int> emptySections;
    // Byte ranges [first, second) passed over to reach a sound record.
    std::vector<std::pair<std::int64_t, std::int64_t>> skipped;
    // Every span that holds no sound record, in file order.
    std::vector<DamagedSpan> damagedSpans;
    // The records were found by salvage, without the description.
    bool salvaged = false;
    std::int64_t firstOffset = 0;  // of the first record; the file's size without one
    // The section table names no place or time that the records hold.
    bool sectionTableUnreadable = false;
    // Sections whose file offset is no record's start, and what it is.
    std::vector<std::pair<int, std::int64_t>> misplacedSections;
    long long frameIntervalMs = 0;   // the most common step between frames; 0 unknown
    long long audioFrames = 0;       // records that carry audio
    long long keyFrameInterval = 0;  // the most common run of frames from key frame to key frame
    long long playedMs = 0;          // the time the frames cover, pauses left out; 0 unknown
};

// The times and sections of the recording at `path`, from the player's
// queries or the stream's; an entry that the recording announced but never
// filled reads as unknown.
using FileInfoQuery = std::function<bool(long long& start, long long& end, int& count)>;
using SectionInfoQuery = std::function<bool(int index, long long& start, long long& end)>;
RecordingSummary SummaryFrom(const std::string& path, const FileInfoQuery& fileInfo,
                             const SectionInfoQuery& sectionInfo);
RecordingSummary SummaryOf(const std::string& path, ZEB_FileStream& stream);
// For a salvage scan: what the description says where it reads (and where
// it puts the first record), else the path and format alone.
RecordingSummary SalvageSummary(const std::string& path);

// Walks every record; `summary` gives the sections and the announced span.
RecordFindings ExamineRecords(RecordIndex& index, const RecordingSummary& summary);

// Seconds by which the header's times differ from the sections' when that
// is a whole number of hours (or quarter hours, as some zones are): the
// header holds the recorder's local time, read here in another zone.
std::optional<long long> ZoneShift(const RecordingSummary& summary);
// The warning for a ZoneShift.
std::string ZoneShiftText(long long shift);
// Seconds from the last frame to the announced end when the frames end
// well before it.
std::optional<long long> EndsEarlyBy(const RecordingSummary& summary,
                                     const RecordFindings& findings);
// The warning for a file whose first bytes belong to the other format.
// "kt7" for any letter case of ".kt7", as the player reads it; else "qrd".
std::string FormatOf(const std::string& path);

// The first 4 bytes; "IQRD" starts every chunked recording.
std::string TopTag(const std::string& path);
inline constexpr const char* kChunkedTopTag = "IQRD";

std::optional<std::string> FormatMismatch(const std::string& format, const std::string& topTag);

// "bytes 100 to 300 (200 bytes), 08:00:01.040 .. 08:00:01.200, about 3
// frames lost": a damaged span in words.
std::string DamagedSpanText(const DamagedSpan& span);
const char* DamagedSpanKind(DamagedSpan::Kind kind);

// Why the recording is damaged, in words; empty when it is sound.
std::vector<std::string> DamageReasons(const RecordingSummary& summary,
                                       const RecordFindings& findings);
// Things worth knowing that do not make it damaged.
std::vector<std::string> CheckNotes(const RecordingSummary& summary,
                                    const RecordFindings& findings);

}  // namespace localplayer

#endif

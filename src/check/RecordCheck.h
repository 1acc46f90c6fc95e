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

namespace lpcli {

struct TimeJump {
    long long frame = 0;  // the frame after the jump, from 1
    std::int64_t offset = 0;
    long long fromMs = 0;
    long long toMs = 0;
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

// Why the recording is damaged, in words; empty when it is sound.
std::vector<std::string> DamageReasons(const RecordingSummary& summary,
                                       const RecordFindings& findings);
// Things worth knowing that do not make it damaged.
std::vector<std::string> CheckNotes(const RecordingSummary& summary,
                                    const RecordFindings& findings);

}  // namespace lpcli

#endif

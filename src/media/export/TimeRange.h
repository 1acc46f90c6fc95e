// --from, --to and -t of one command, resolved against the recording: a
// range starts at the first frame at or after --from and ends before the
// first one at or after --to. The player seeks in whole seconds counted
// from the first video frame to a key frame at or before the start.
#ifndef LOCALPLAYER_MEDIA_EXPORT_TIME_RANGE_H
#define LOCALPLAYER_MEDIA_EXPORT_TIME_RANGE_H

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "FrameSink.h"
#include "RangeOptions.h"
#include "Recording.h"
#include "check/RecordingSummary.h"
#include "reader/RecordIndex.h"
#include "time/RangeFinder.h"
#include "time/RangeFrames.h"

namespace localplayer {

struct TimeRange {
    std::optional<long> seekSeconds;       // set by FramesIn
    std::optional<long long> startUnixMs;  // the frame time --from names
    std::optional<long long> endUnixMs;    // the first frame time left out
};

// Throws RequestError for a text of no accepted form, MediaError for a time
// outside the recording. `detail` takes a line that says where times count
// from, for a host that shows details.
TimeRange ResolveRange(const RangeOptions& options, Recording& recording,
                       const RecordingSummary& summary,
                       const std::function<void(const std::string&)>& detail);
// The same with the first video frame's time taken from records already
// read, so that the file is not read again for it.
TimeRange ResolveRange(const RangeOptions& options, const std::string& path,
                       const RecordingSummary& summary, std::optional<long long> firstVideoMs,
                       const std::function<void(const std::string&)>& detail);

// The same with the first video frame found in the recording's records.
TimeRange ResolveRange(const RangeOptions& options, const std::string& path,
                       const RecordingSummary& summary, const std::vector<RecordInfo>& records,
                       const std::function<void(const std::string&)>& detail);

// The same with the first video frame found by a walk of `mode`, only when
// a time was given.
TimeRange ResolveRange(const RangeOptions& options, const std::string& path, RecordIndex::Mode mode,
                       const RecordingSummary& summary,
                       const std::function<void(const std::string&)>& detail);

// Milliseconds after the first video frame (at `firstMs`) of one time
// option; throws as ResolveRange does.
long long ResolveOffset(const char* option, const std::string& text,
                        const RecordingSummary& summary, long long firstMs);

// "; the recording spans (..) [; for the time of day write @08:00:20]": the
// end of an error for a time from the start that lies past the recording.
std::string BeyondTheEnd(const std::string& text, const RecordingSummary& summary);
// "; for the time of day write @08:00:20" when `text` read as a time of day
// lies inside the recording; empty otherwise.
std::string TimeOfDayHint(const std::string& text, const RecordingSummary& summary);

// The records `range` holds (all without --from, --to and -t), and the seek
// that reaches its first; throws MediaError naming the gap the range lies
// in, or the span of the frames, when a range holds none. `detail` takes a
// line that says where the range starts.
RangeFrames FramesIn(TimeRange& range, const std::vector<RecordInfo>& records,
                     const RangeOptions& options, const RecordingSummary& summary,
                     const std::function<void(const std::string&)>& detail);

// The same from a walk of the records that `finder`, made of the range's
// bounds, took.
RangeFrames FramesIn(TimeRange& range, const RangeFinder& finder, const RangeOptions& options,
                     const RecordingSummary& summary,
                     const std::function<void(const std::string&)>& detail);

// Seeks to `range.seekSeconds` where the player can; where it cannot (a
// recording without sections) playback reads from the start, and a
// RangeLimit drops the frames before the range. `detail` says so.
void SeekToRange(Recording& recording, const TimeRange& range,
                 const std::function<void(const std::string&)>& detail);

// Passes frames on from the range's start until its end, drops the others.
class RangeLimit : public FrameSink {
public:
    // Pauses `player` at the end, so that it reads no further.
    RangeLimit(FrameSink& next, const TimeRange& range, LocalPlayerInterface& player)
        : m_next(next), m_start(range.startUnixMs), m_end(range.endUnixMs), m_player(player) {}
    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char> video,
                 std::span<const unsigned char> audio) override;
    bool Reached() const { return m_reached.load(); }

private:
    FrameSink& m_next;
    std::optional<long long> m_start;  // cleared once a frame at or after it came
    std::optional<long long> m_end;
    LocalPlayerInterface& m_player;
    std::atomic<bool> m_reached{false};
};

}  // namespace localplayer

#endif

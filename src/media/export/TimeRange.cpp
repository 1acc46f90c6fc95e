/*
 * Turns the texts of --from, --to and -t into absolute bounds, finds the records between them, and
 * keeps playback inside them. The ResolveRange forms differ only in where the first video frame's
 * time comes from; Resolve does the rest. FramesIn then picks the records and stores the seek in
 * the range, so it has to run before SeekToRange. RangeLimit drops what playback delivers before
 * the start and pauses the player at the end. A start belongs to the range, an end does not.
 */
#include "TimeRange.h"

#include "MediaError.h"
#include "reader/RecordIndex.h"
#include "time/Sections.h"
#include "time/TimeArgument.h"
#include "time/TimeText.h"

namespace localplayer {
namespace {

// Walks an index of its own and stops at the first record that counts as video; nothing when there
// is none.
std::optional<long long> FirstVideoMs(const std::string& path, RecordIndex::Mode mode) {
    RecordIndex index(path, mode);
    while (const auto r = index.Next()) {
        if (r->CountedVideo()) {
            return r->TimeMs();
        }
    }
    return std::nullopt;
}

// Nothing means that the text was empty, as a malformed one throws; callers can take an empty
// result as "not given".
std::optional<TimeArgument> Parse(const char* option, const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto parsed = ParseTimeArgument(text);
    if (!parsed) {
        throw RequestError(TimeArgumentError(option, text));
    }
    return parsed;
}

std::string SpanText(const TimeSpan& span) {
    std::string text = " .. ";
    text.insert(0, FormatLocalTimeMs(span.Empty() ? -1 : span.start, 0));
    text += FormatLocalTimeMs(span.Empty() ? -1 : span.end, 0);
    return '(' + text + ')';
}

// The span is in seconds and the moment in milliseconds, with both ends included: for a span of
// 100 to 200, 200000 is inside and 200001 is not.
bool Inside(const TimeSpan& span, long long unixMs) {
    return !span.Empty() && unixMs >= span.start * 1000 && unixMs <= span.end * 1000;
}

// Milliseconds after the first video frame.
long long Relative(const char* option, const std::string& text, const TimeArgument& t,
                   long long firstMs, const RecordingSummary& summary) {
    const TimeSpan span = RecordingSpan(summary.start, summary.end, summary.sections);
    // A time from the start is not held against the span here; one past the last record shows up
    // in FramesIn, when no frame is found.
    if (t.kind == TimeArgument::Kind::FromStart) {
        return t.ms;
    }
    // A time of day has no date of its own, so the recording's start supplies it. With an empty
    // span, Inside refuses the result.
    const long long unixMs =
        t.kind == TimeArgument::Kind::DateTime
            ? t.ms
            : TimeOfDayUnixMs(t.ms, span.Empty() ? firstMs : span.start * 1000);
    if (!Inside(span, unixMs)) {
        throw MediaError(
            summary.path,
            std::string(option) + " " + text + " lies outside the recording " + SpanText(span),
            MediaFailure::OutOfRange);
    }
    // The span may begin before the first picture. With that picture at 10500 ms, a time of 10000
    // gives 0 and one of 12000 gives 1500.
    return unixMs > firstMs ? unixMs - firstMs : 0;
}

// The first video frame's time is asked for only when a time was given.
TimeRange Resolve(const RangeOptions& options, const std::string& path,
                  const RecordingSummary& summary,
                  const std::function<std::optional<long long>()>& firstVideoMs,
                  const std::function<void(const std::string&)>& detail) {
    // All three texts are parsed before the first frame is looked up, so a mistyped option fails
    // without a walk through the file.
    const auto from = Parse("--from", options.from);
    const auto to = Parse("--to", options.to);
    std::optional<long long> duration;
    if (!options.duration.empty()) {
        duration = ParseDurationMs(options.duration);
        if (!duration) {
            throw RequestError(TimeArgumentError("-t", options.duration));
        }
    }
    if (to && duration) {
        throw RequestError("--to and -t both give the end; use one");
    }
    TimeRange range;
    // Leaves both bounds unset, which FramesIn takes as the whole recording.
    if (!from && !to && !duration) {
        return range;
    }
    const auto firstMs = firstVideoMs();
    if (!firstMs) {
        throw MediaError(path, "no video frame to count times from");
    }
    // Stays 0 without --from, so that -t then counts from the first video frame.
    long long fromMs = 0;
    if (from) {
        fromMs = Relative("--from", options.from, *from, *firstMs, summary);
        range.startUnixMs = *firstMs + fromMs;
    }
    std::optional<long long> toMs;
    if (to) {
        toMs = Relative("--to", options.to, *to, *firstMs, summary);
    } else if (duration) {
        // With --from at 10 s and -t of 5 s, the end lies 15 s after the first video frame.
        toMs = fromMs + *duration;
    }
    if (toMs) {
        // Equal times are refused too: the end is exclusive, so nothing would lie between them.
        if (*toMs <= fromMs) {
            throw RequestError("the end (--to, -t) must lie after the start (--from)");
        }
        range.endUnixMs = *firstMs + *toMs;
    }
    // The formatter takes seconds and the milliseconds left over: 1500 ms goes in as 1 and 500.
    detail("times count from the first video frame, " +
           FormatLocalTimeMs(*firstMs / 1000, static_cast<int>(*firstMs % 1000)) +
           (range.endUnixMs
                ? "; ending before " + FormatLocalTimeMs(*range.endUnixMs / 1000,
                                                         static_cast<int>(*range.endUnixMs % 1000))
                : ""));
    return range;
}

}  // namespace

// Finds the first frame through a separate index, not through the player.
TimeRange ResolveRange(const RangeOptions& options, Recording& recording,
                       const RecordingSummary& summary,
                       const std::function<void(const std::string&)>& detail) {
    return Resolve(
        options, recording.Path(), summary,
        [&] { return FirstVideoMs(recording.Path(), RecordIndex::Mode::Described); }, detail);
}

// For a caller that already knows the first frame's time. Passing nothing is an error only when an
// option was given.
TimeRange ResolveRange(const RangeOptions& options, const std::string& path,
                       const RecordingSummary& summary, std::optional<long long> firstVideoMs,
                       const std::function<void(const std::string&)>& detail) {
    return Resolve(
        options, path, summary, [&] { return firstVideoMs; }, detail);
}

// Searches records already in memory; the lambda refers to them and is used only during this call.
TimeRange ResolveRange(const RangeOptions& options, const std::string& path,
                       const RecordingSummary& summary, const std::vector<RecordInfo>& records,
                       const std::function<void(const std::string&)>& detail) {
    const auto firstVideoMs = [&]() -> std::optional<long long> {
        for (const RecordInfo& r : records) {
            if (r.CountedVideo()) {
                return r.TimeMs();
            }
        }
        return std::nullopt;
    };
    return Resolve(options, path, summary, firstVideoMs, detail);
}

// Takes the index mode from the caller, so the times count from the first frame as that mode finds
// it.
TimeRange ResolveRange(const RangeOptions& options, const std::string& path, RecordIndex::Mode mode,
                       const RecordingSummary& summary,
                       const std::function<void(const std::string&)>& detail) {
    return Resolve(
        options, path, summary, [&] { return FirstVideoMs(path, mode); }, detail);
}

std::string TimeOfDayHint(const std::string& text, const RecordingSummary& summary) {
    const TimeSpan span = RecordingSpan(summary.start, summary.end, summary.sections);
    // "08:00:20" counts eight hours from the start; meant as a clock time it
    // needs the '@'.
    std::string atText(1, '@');
    atText += text;
    const auto asTimeOfDay = ParseTimeArgument(atText);
    // The hint appears only when the text, read as a clock time on the recording's first day,
    // falls inside the span; otherwise it would send the user to another error.
    if (asTimeOfDay && Inside(span, TimeOfDayUnixMs(asTimeOfDay->ms, span.start * 1000))) {
        return "; for the time of day write " + atText;
    }
    return "";
}

// Returns an empty text for an empty span, so a caller can append the result to a message without
// a test.
std::string BeyondTheEnd(const std::string& text, const RecordingSummary& summary) {
    const TimeSpan span = RecordingSpan(summary.start, summary.end, summary.sections);
    if (span.Empty()) {
        return "";
    }
    return "; the recording spans " + SpanText(span) + TimeOfDayHint(text, summary);
}

namespace {

// Says where the range starts, and the seek that reaches it.
void TellStart(TimeRange& range, std::size_t first, const RecordInfo& record,
               std::optional<long> seekSeconds,
               const std::function<void(const std::string&)>& detail) {
    // Changes the caller's range: this is the value that SeekToRange uses later.
    range.seekSeconds = seekSeconds;
    // Indexes count from 0 and people from 1, so index 0 is told as frame 1.
    detail("the range starts at frame " + std::to_string(first + 1) + ", " +
           FormatLocalTimeMs(record.timeSec, record.timeMs) +
           (seekSeconds ? "; seeking to " + std::to_string(*seekSeconds) + " s" : ""));
}

// The hint reads --from as a clock time, which helps only when the start lies after the last
// record.
[[noreturn]] void ThrowEmpty(std::string why, bool pastTheLast, const RangeOptions& options,
                             const RecordingSummary& summary) {
    if (pastTheLast) {
        why += TimeOfDayHint(options.from, summary);
    }
    throw MediaError(summary.path, why, MediaFailure::OutOfRange);
}

}  // namespace

RangeFrames FramesIn(TimeRange& range, const std::vector<RecordInfo>& records,
                     const RangeOptions& options, const RecordingSummary& summary,
                     const std::function<void(const std::string&)>& detail) {
    if (!range.startUnixMs && !range.endUnixMs) {
        return {0, records.size()};
    }
    const auto frames = FindRangeFrames(records, range.startUnixMs, range.endUnixMs);
    if (!frames) {
        // The test for an empty list must stay before back(), which is undefined on an empty
        // vector.
        ThrowEmpty(
            EmptyRangeText(records, range.startUnixMs, range.endUnixMs),
            range.startUnixMs && !records.empty() && *range.startUnixMs > records.back().TimeMs(),
            options, summary);
    }
    // With only an end given there is no seek, and playback begins at the start of the recording.
    if (range.startUnixMs) {
        TellStart(range, frames->first, records[frames->first],
                  SeekSecondsBefore(records, frames->first), detail);
    }
    return *frames;
}

// Does the same from a finder's results instead of a list. The bounds are not passed on here, so
// the finder must have worked with this same range, and First must hold a record whenever Frames
// does.
RangeFrames FramesIn(TimeRange& range, const RangeFinder& finder, const RangeOptions& options,
                     const RecordingSummary& summary,
                     const std::function<void(const std::string&)>& detail) {
    if (!range.startUnixMs && !range.endUnixMs) {
        return {0, finder.Records()};
    }
    const auto frames = finder.Frames();
    if (!frames) {
        ThrowEmpty(finder.EmptyText(),
                   range.startUnixMs && finder.Any() && *range.startUnixMs > finder.BackMs(),
                   options, summary);
    }
    if (range.startUnixMs) {
        TellStart(range, frames->first, *finder.First(), finder.SeekSeconds(), detail);
    }
    return *frames;
}

long long ResolveOffset(const char* option, const std::string& text,
                        const RecordingSummary& summary, long long firstMs) {
    const auto parsed = Parse(option, text);
    // Parse lets an empty text through as "not given"; here a value is required, so that becomes
    // an error.
    if (!parsed) {
        throw RequestError(TimeArgumentError(option, text));
    }
    return Relative(option, text, *parsed, firstMs, summary);
}

// A failed seek is told but does not stop the work: playback then runs from the beginning, and
// RangeLimit drops the frames before the start.
void SeekToRange(Recording& recording, const TimeRange& range,
                 const std::function<void(const std::string&)>& detail) {
    if (range.seekSeconds && !recording.Player().Seek(*range.seekSeconds)) {
        detail("cannot seek to " + std::to_string(*range.seekSeconds) +
               " s: reading from the start to the range");
    }
}

void RangeLimit::OnFrame(const _DECODEINFO& info, std::span<const unsigned char> video,
                         std::span<const unsigned char> audio) {
    // Widened before the multiplication, since present-day Unix times in milliseconds do not fit
    // in 32 bits.
    const long long ms = static_cast<long long>(info.timeSec) * 1000 + info.timeMs;
    // Drops frames that still arrive after the end was reached and Pause was called.
    if (m_reached) {
        return;
    }
    // The seek lands on a key frame at or before the start.
    if (m_start && ms < *m_start) {
        return;
    }
    // The first frame at or after the start ends this test for good, so a later frame with an
    // earlier time still passes.
    m_start.reset();
    // With an end of 5000, a frame at 4960 is passed on and one at 5000 pauses the player and is
    // dropped.
    if (m_end && ms >= *m_end) {
        m_reached = true;
        m_player.Pause();
        return;
    }
    m_next.OnFrame(info, video, audio);
}

}  // namespace localplayer

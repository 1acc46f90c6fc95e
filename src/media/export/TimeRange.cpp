#include "TimeRange.h"

#include "MediaError.h"
#include "reader/RecordIndex.h"
#include "time/Sections.h"
#include "time/TimeArgument.h"
#include "time/TimeText.h"

namespace lpcli {
namespace {

std::optional<long long> FirstVideoMs(const Recording& recording) {
    RecordIndex index(recording.Path());
    while (const auto r = index.Next()) {
        if (r->CountedVideo()) {
            return r->TimeMs();
        }
    }
    return std::nullopt;
}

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
    text.insert(0, FormatLocalTime(span.Empty() ? -1 : span.start));
    text += FormatLocalTime(span.Empty() ? -1 : span.end);
    return '(' + text + ')';
}

bool Inside(const TimeSpan& span, long long unixMs) {
    return !span.Empty() && unixMs >= span.start * 1000 && unixMs <= span.end * 1000;
}

// Milliseconds after the first video frame.
long long Relative(const char* option, const std::string& text, const TimeArgument& t,
                   long long firstMs, const RecordingSummary& summary) {
    const TimeSpan span = RecordingSpan(summary.start, summary.end, summary.sections);
    if (t.kind == TimeArgument::Kind::FromStart) {
        return t.ms;
    }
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
    return unixMs > firstMs ? unixMs - firstMs : 0;
}

// The first video frame's time is asked for only when a time was given.
TimeRange Resolve(const RangeOptions& options, const std::string& path,
                  const RecordingSummary& summary,
                  const std::function<std::optional<long long>()>& firstVideoMs,
                  const std::function<void(const std::string&)>& detail) {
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
    if (!from && !to && !duration) {
        return range;
    }
    const auto firstMs = firstVideoMs();
    if (!firstMs) {
        throw MediaError(path, "no video frame to count times from");
    }
    long long fromMs = 0;
    if (from) {
        fromMs = Relative("--from", options.from, *from, *firstMs, summary);
        range.seekSeconds = static_cast<long>(fromMs / 1000);
        range.startUnixMs = *firstMs + fromMs;
    }
    std::optional<long long> toMs;
    if (to) {
        toMs = Relative("--to", options.to, *to, *firstMs, summary);
    } else if (duration) {
        toMs = fromMs + *duration;
    }
    if (toMs) {
        if (*toMs <= fromMs) {
            throw RequestError("the end (--to, -t) must lie after the start (--from)");
        }
        range.endUnixMs = *firstMs + *toMs;
    }
    detail("times count from the first video frame, " +
           FormatLocalTimeMs(*firstMs / 1000, static_cast<int>(*firstMs % 1000)) +
           (range.seekSeconds ? "; seeking to " + std::to_string(*range.seekSeconds) + " s" : "") +
           (range.endUnixMs
                ? "; ending before " + FormatLocalTimeMs(*range.endUnixMs / 1000,
                                                         static_cast<int>(*range.endUnixMs % 1000))
                : ""));
    return range;
}

}  // namespace

TimeRange ResolveRange(const RangeOptions& options, Recording& recording,
                       const RecordingSummary& summary,
                       const std::function<void(const std::string&)>& detail) {
    return Resolve(
        options, recording.Path(), summary, [&] { return FirstVideoMs(recording); }, detail);
}

TimeRange ResolveRange(const RangeOptions& options, const std::string& path,
                       const RecordingSummary& summary, std::optional<long long> firstVideoMs,
                       const std::function<void(const std::string&)>& detail) {
    return Resolve(
        options, path, summary, [&] { return firstVideoMs; }, detail);
}

std::string BeyondTheEnd(const std::string& text, const RecordingSummary& summary) {
    const TimeSpan span = RecordingSpan(summary.start, summary.end, summary.sections);
    if (span.Empty()) {
        return "";
    }
    std::string note = "; the recording spans " + SpanText(span);
    // "08:00:20" counts eight hours from the start; meant as a clock time it
    // needs the '@'.
    std::string atText(1, '@');
    atText += text;
    const auto asTimeOfDay = ParseTimeArgument(atText);
    if (asTimeOfDay && Inside(span, TimeOfDayUnixMs(asTimeOfDay->ms, span.start * 1000))) {
        note += "; for the time of day write " + atText;
    }
    return note;
}

long long ResolveOffset(const char* option, const std::string& text,
                        const RecordingSummary& summary, long long firstMs) {
    const auto parsed = Parse(option, text);
    if (!parsed) {
        throw RequestError(TimeArgumentError(option, text));
    }
    return Relative(option, text, *parsed, firstMs, summary);
}

void RangeLimit::OnFrame(const _DECODEINFO& info, std::span<const unsigned char> video,
                         std::span<const unsigned char> audio) {
    const long long ms = static_cast<long long>(info.timeSec) * 1000 + info.timeMs;
    if (m_reached) {
        return;
    }
    if (m_end && ms >= *m_end) {
        m_reached = true;
        m_player.Pause();
        return;
    }
    m_next.OnFrame(info, video, audio);
}

}  // namespace lpcli

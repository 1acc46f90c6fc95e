/*
 * Turns a time range, either bound of which may be open, into a half-open run of record indexes,
 * and explains in words why a range came out empty. The EmptyRangeText that takes the records
 * gathers facts and hands them to the other, which only builds the text, so a caller without a
 * list can fill EmptyRangeFacts itself. The searches are linear walks that count on the records'
 * times rising. Times are Unix milliseconds, and nothing is kept between calls.
 */
#include "time/RangeFrames.h"

#include <algorithm>

#include "time/TimeText.h"

namespace localplayer {
namespace {

std::string MsText(long long unixMs) {
    return FormatLocalTimeMs(unixMs / 1000, static_cast<int>(unixMs % 1000));
}

// The time `toMs` without the date it shares with `fromMs`.
std::string SameDayTail(long long fromMs, long long toMs) {
    const std::string from = MsText(fromMs);
    const std::string to = MsText(toMs);
    // A dated text starts with ten date characters and a space, so equal first 11 characters mean
    // the same day, and the tail begins at the hour. "unknown" is shorter and is returned whole.
    const bool sameDay = from.size() > 11 && to.size() > 11 && from.compare(0, 11, to, 0, 11) == 0;
    return sameDay ? to.substr(11) : to;
}

std::string SpanText(long long fromMs, long long toMs) {
    return MsText(fromMs) + " .. " + SameDayTail(fromMs, toMs);
}

std::string RangeText(std::optional<long long> startMs, std::optional<long long> endMs) {
    if (startMs && endMs) {
        return "from " + MsText(*startMs) + " to before " + MsText(*endMs);
    }
    if (startMs) {
        return "at or after " + MsText(*startMs);
    }
    return endMs ? "before " + MsText(*endMs) : std::string("in the recording");
}

}  // namespace

std::optional<RangeFrames> FindRangeFrames(const std::vector<RecordInfo>& records,
                                           std::optional<long long> startUnixMs,
                                           std::optional<long long> endUnixMs) {
    std::size_t first = 0;
    while (first < records.size() && startUnixMs && records[first].TimeMs() < *startUnixMs) {
        ++first;
    }
    std::size_t end = first;
    // Stops at the first record at or past the end, so the run is contiguous: times 1000, 1040,
    // 1080 with a range from 1040 to 1080 give {1, 2}.
    while (end < records.size() && !(endUnixMs && records[end].TimeMs() >= *endUnixMs)) {
        ++end;
    }
    if (end == first) {
        return std::nullopt;
    }
    return RangeFrames{first, end};
}

std::string EmptyRangeText(const std::vector<RecordInfo>& records,
                           std::optional<long long> startUnixMs,
                           std::optional<long long> endUnixMs) {
    EmptyRangeFacts facts;
    if (!records.empty()) {
        facts.any = true;
        facts.frontMs = records.front().TimeMs();
        facts.backMs = records.back().TimeMs();
        const long long start = startUnixMs.value_or(facts.frontMs);
        const auto after = std::find_if(records.begin(), records.end(),
                                        [&](const RecordInfo& r) { return r.TimeMs() >= start; });
        // An open start equals the front time and finds the first record, so no gap is set. With
        // records at 1000 and 5000, a start of 2000 gives the gap (1000, 5000), while 6000 finds
        // no record and leaves the text to name the span.
        if (after != records.begin() && after != records.end()) {
            facts.gap = std::pair(std::prev(after)->TimeMs(), after->TimeMs());
        }
    }
    return EmptyRangeText(startUnixMs, endUnixMs, facts);
}

std::string EmptyRangeText(std::optional<long long> startUnixMs, std::optional<long long> endUnixMs,
                           const EmptyRangeFacts& facts) {
    const std::string range = "no frame " + RangeText(startUnixMs, endUnixMs);
    if (!facts.any) {
        return range + ": the recording holds no whole frame record";
    }
    if (facts.gap) {
        return range + ": it lies in the gap between the frame at " + MsText(facts.gap->first) +
               " and the next, at " + SameDayTail(facts.gap->first, facts.gap->second);
    }
    return range + ": the frames span " + SpanText(facts.frontMs, facts.backMs);
}

std::optional<long> SeekSecondsBefore(const std::vector<RecordInfo>& records, std::size_t index) {
    const auto firstVideo = std::find_if(records.begin(), records.end(),
                                         [](const RecordInfo& r) { return r.CountedVideo(); });
    if (firstVideo == records.end() || index >= records.size()) {
        return std::nullopt;
    }
    // Testing i before it is decremented lets record 0 be examined and then ends the loop.
    for (std::size_t i = index + 1; i-- > 0;) {
        if (records[i].CountedKeyFrame()) {
            // Whole seconds are cut, not rounded: a key frame 12345 ms after the first counted
            // video gives 12, so the target is never later than the key frame.
            const long long elapsed = records[i].TimeMs() - firstVideo->TimeMs();
            // A seek to 0 s goes to the first record, as playback starts.
            return elapsed >= 1000 ? std::optional<long>(static_cast<long>(elapsed / 1000))
                                   : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace localplayer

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
    const std::string range = "no frame " + RangeText(startUnixMs, endUnixMs);
    if (records.empty()) {
        return range + ": the recording holds no whole frame record";
    }
    const long long start = startUnixMs.value_or(records.front().TimeMs());
    const auto after = std::find_if(records.begin(), records.end(),
                                    [&](const RecordInfo& r) { return r.TimeMs() >= start; });
    if (after != records.begin() && after != records.end()) {
        return range + ": it lies in the gap between the frame at " +
               MsText(std::prev(after)->TimeMs()) + " and the next, at " +
               SameDayTail(std::prev(after)->TimeMs(), after->TimeMs());
    }
    return range + ": the frames span " +
           SpanText(records.front().TimeMs(), records.back().TimeMs());
}

void RangeFramesFinder::Add(const RecordInfo& r) {
    const long long ms = r.TimeMs();
    if (m_count == 0) m_frontMs = ms;
    m_backMs = ms;
    if (!m_firstVideoMs && r.CountedVideo()) m_firstVideoMs = ms;
    if (r.CountedKeyFrame()) m_keyMs = ms;
    if (!m_firstIndex && (!m_start || ms >= *m_start)) {
        m_firstIndex = m_count;
        m_first = r;
        m_seekFromMs = m_keyMs;
    }
    if (m_firstIndex && !m_endIndex && m_end && ms >= *m_end) m_endIndex = m_count;
    if (!m_firstIndex) m_beforeFirstMs = ms;
    ++m_count;
}

std::optional<RangeFrames> RangeFramesFinder::Frames() const {
    if (!m_firstIndex || m_endIndex == m_firstIndex) return std::nullopt;
    return RangeFrames{*m_firstIndex, m_endIndex.value_or(m_count)};
}

std::string RangeFramesFinder::EmptyText() const {
    const std::string range = "no frame " + RangeText(m_start, m_end);
    if (m_count == 0) {
        return range + ": the recording holds no whole frame record";
    }
    // Without a start the range begins at the first record.
    if (m_start && m_firstIndex && m_beforeFirstMs) {
        return range + ": it lies in the gap between the frame at " + MsText(*m_beforeFirstMs) +
               " and the next, at " + SameDayTail(*m_beforeFirstMs, m_first.TimeMs());
    }
    return range + ": the frames span " + SpanText(m_frontMs, m_backMs);
}

std::optional<long> RangeFramesFinder::SeekSeconds() const {
    if (!m_firstVideoMs || !m_seekFromMs) return std::nullopt;
    const long long elapsed = *m_seekFromMs - *m_firstVideoMs;
    return elapsed >= 1000 ? std::optional<long>(static_cast<long>(elapsed / 1000)) : std::nullopt;
}

std::optional<long long> RangeFramesFinder::LastMs() const {
    return m_count == 0 ? std::nullopt : std::optional<long long>(m_backMs);
}

std::optional<long> SeekSecondsBefore(const std::vector<RecordInfo>& records, std::size_t index) {
    const auto firstVideo = std::find_if(records.begin(), records.end(),
                                         [](const RecordInfo& r) { return r.CountedVideo(); });
    if (firstVideo == records.end() || index >= records.size()) {
        return std::nullopt;
    }
    for (std::size_t i = index + 1; i-- > 0;) {
        if (records[i].CountedKeyFrame()) {
            const long long elapsed = records[i].TimeMs() - firstVideo->TimeMs();
            // A seek to 0 s goes to the first record, as playback starts.
            return elapsed >= 1000 ? std::optional<long>(static_cast<long>(elapsed / 1000))
                                   : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace localplayer

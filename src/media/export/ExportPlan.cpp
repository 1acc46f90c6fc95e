#include "ExportPlan.h"

#include <algorithm>

#include "MediaError.h"
#include "time/TimeText.h"

namespace localplayer {
namespace {

bool IsKeyFrame(const RecordInfo& r) { return r.CountedKeyFrame(); }

// The last key frame at or before --from, else the first key frame.
std::optional<size_t> StartIndex(const std::vector<RecordInfo>& records,
                                 const PlanOptions& options) {
    std::optional<size_t> first;
    std::optional<size_t> atOrBefore;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!IsKeyFrame(records[i])) {
            continue;
        }
        if (!first) {
            first = i;
        }
        if (options.fromUnixMs && records[i].TimeMs() <= *options.fromUnixMs) {
            atOrBefore = i;
        }
    }
    return atOrBefore ? atOrBefore : first;
}

// The player numbers sections only when there are several.
int SectionOf(const std::vector<SectionSpan>& sections, const RecordInfo& r) {
    if (sections.size() < 2) {
        return 0;
    }
    const int number = SectionAt(sections, r.timeSec);
    return number > 0 ? number : -1;
}

// Frame times from the first exported frame, with the jump at a section
// change shrunk to one frame step when the gaps close.
class TimeMapper {
public:
    TimeMapper(long long originMs, const PlanOptions& options, ExportPlan& plan)
        : m_origin(originMs),
          m_closeGaps(options.closeGaps),
          m_longestGap(options.longestGapMs),
          m_plan(plan) {}

    long long Map(const RecordInfo& r, int section) {
        const long long t = r.TimeMs();
        if (m_any) {
            long long jump = t - m_previous;
            if (section != m_section && m_closeGaps && jump > Step()) {
                m_removed += jump - Step();
                jump = Step();
            }
            if (m_longestGap && jump > *m_longestGap) {
                m_removed += jump - *m_longestGap;
                m_plan.shortenedGaps.push_back({m_previous, jump, *m_longestGap});
                jump = *m_longestGap;
            }
            m_plan.longestGapMs = std::max(m_plan.longestGapMs, jump);
        }
        long long mapped = t - m_origin - m_removed;
        if (r.videoLength > 0) {
            if (m_anyVideo && section == m_section && t > m_previousVideo) {
                m_step = t - m_previousVideo;
            }
            // Containers want each picture later than the one before.
            if (m_anyVideo) {
                mapped = std::max(mapped, m_lastVideo + 1);
            }
            m_anyVideo = true;
            m_lastVideo = mapped;
            m_previousVideo = t;
        }
        m_any = true;
        m_previous = t;
        m_section = section;
        return std::max(mapped, 0LL);
    }

    long long Step() const { return m_step > 0 ? m_step : kDefaultFrameStepMs; }

private:
    long long m_origin;
    bool m_closeGaps;
    std::optional<long long> m_longestGap;
    ExportPlan& m_plan;
    long long m_removed = 0;
    long long m_step = 0;
    int m_section = 0;
    // Times of the record and the video record before, and where that
    // picture went.
    bool m_any = false;
    bool m_anyVideo = false;
    long long m_previous = 0;
    long long m_previousVideo = 0;
    long long m_lastVideo = 0;
};

void SetDurations(ExportPlan& plan, long long stepMs) {
    PlannedRecord* previous = nullptr;
    for (PlannedRecord& p : plan.records) {
        if (p.record.videoLength == 0) {
            continue;
        }
        if (previous != nullptr) {
            previous->durationMs = p.timeMs - previous->timeMs;
        }
        previous = &p;
    }
    if (previous != nullptr) {
        previous->durationMs = stepMs;
        plan.durationMs = previous->timeMs + stepMs;
    }
}

void AddChapters(ExportPlan& plan, long long stepMs) {
    const PlannedRecord* run = nullptr;
    const PlannedRecord* lastVideo = nullptr;
    const auto close = [&](std::optional<long long> nextStart) {
        if (run == nullptr || lastVideo == nullptr) {
            return;
        }
        long long end = lastVideo->timeMs + std::min(lastVideo->durationMs, stepMs);
        if (nextStart) {
            end = std::min(end, *nextStart);
        }
        const long long first = run->record.timeSec;
        const long long last = lastVideo->record.timeSec;
        plan.chapters.push_back({run->timeMs, end, first, last, ChapterTitle(first, last)});
    };
    for (const PlannedRecord& p : plan.records) {
        if (run != nullptr && p.section != run->section) {
            close(p.timeMs);
            run = nullptr;
            lastVideo = nullptr;
        }
        if (run == nullptr) {
            run = &p;
        }
        if (p.record.videoLength > 0) {
            lastVideo = &p;
        }
    }
    close(std::nullopt);
}

}  // namespace

std::string ChapterTitle(long long firstSecond, long long lastSecond) {
    const std::string first = FormatLocalTime(firstSecond);
    const std::string last = FormatLocalTime(lastSecond);
    // "YYYY-MM-DD " leads both; the end's date goes only where it differs.
    const bool sameDay =
        first.size() > 11 && last.size() > 11 && first.compare(0, 11, last, 0, 11) == 0;
    return first + " - " + (sameDay ? last.substr(11) : last);
}

ExportPlan PlanExport(const std::string& path, const std::vector<RecordInfo>& records,
                      const std::vector<SectionSpan>& sections, const PlanOptions& options) {
    const std::optional<size_t> start = StartIndex(records, options);
    if (!start) {
        throw MediaError(path, "no key frame to start the export at");
    }
    ExportPlan plan;
    for (size_t i = 0; i < *start; ++i) {
        const bool asked = !options.fromUnixMs || records[i].TimeMs() >= *options.fromUnixMs;
        plan.framesBeforeKey += records[i].videoLength > 0 && asked ? 1 : 0;
    }
    plan.records.reserve(records.size() - *start);
    TimeMapper mapper(records[*start].TimeMs(), options, plan);
    for (size_t i = *start; i < records.size(); ++i) {
        const RecordInfo& r = records[i];
        // Playback stops at the first frame at or after the end.
        if (options.endUnixMs && r.TimeMs() >= *options.endUnixMs) {
            break;
        }
        const int section = SectionOf(sections, r);
        plan.records.push_back({r, mapper.Map(r, section), 0, section});
        plan.videoFrames += r.videoLength > 0 ? 1 : 0;
        plan.audioBytes += r.audioLength;
    }
    if (plan.records.empty()) {
        throw MediaError(path, "no frame to export in the range", MediaFailure::OutOfRange);
    }
    plan.firstUnixMs = plan.records.front().record.TimeMs();
    plan.lastUnixMs = plan.records.back().record.TimeMs();
    SetDurations(plan, mapper.Step());
    AddChapters(plan, mapper.Step());
    return plan;
}

}  // namespace localplayer

// Frame times of an export from its first frame, with the jump at a section
// change shrunk to one frame step when the gaps close, and a gap longer
// than the container holds shortened. Each walk over the planned records
// keeps one, so that all of them place every record alike.
#ifndef LOCALPLAYER_MEDIA_EXPORT_TIME_MAPPER_H
#define LOCALPLAYER_MEDIA_EXPORT_TIME_MAPPER_H

#include <optional>

#include "ExportPlan.h"

namespace localplayer {

class TimeMapper {
public:
    // `plan`, when given, takes the gaps shortened and the longest pause.
    TimeMapper(long long originMs, const PlanOptions& options, ExportPlan* plan)
        : m_origin(originMs),
          m_closeGaps(options.closeGaps),
          m_longestGap(options.longestGapMs),
          m_plan(plan) {}

    // The record's time in the export; records come in the order of the run.
    long long Map(const RecordInfo& r, int section);
    // The step between the last two pictures of a section.
    long long Step() const { return m_step > 0 ? m_step : kDefaultFrameStepMs; }

private:
    long long m_origin;
    bool m_closeGaps;
    std::optional<long long> m_longestGap;
    ExportPlan* m_plan;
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

}  // namespace localplayer

#endif

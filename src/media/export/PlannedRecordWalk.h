// The records of an export plan one by one, each placed as the plan places
// it, from walks over the records that keep none of them: one walk gives
// the records, another runs a picture ahead of it for each picture's
// duration, the time to the next one.
#ifndef LOCALPLAYER_MEDIA_EXPORT_PLANNED_RECORD_WALK_H
#define LOCALPLAYER_MEDIA_EXPORT_PLANNED_RECORD_WALK_H

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ExportPlan.h"
#include "TimeMapper.h"

namespace localplayer {

class PlannedRecordWalk {
public:
    // The run's next record, nothing at its end.
    using Source = std::function<std::optional<RecordInfo>()>;

    // `records` and `ahead` each give the run's records from the plan's
    // first one on; the plan and the sections outlive the walk.
    PlannedRecordWalk(const ExportPlan& plan, const std::vector<SectionSpan>& sections,
                      const PlanOptions& options, Source records, Source ahead);

    // The next planned record; nothing past the plan's last, or when the
    // records end before it.
    std::optional<PlannedRecord> Next();

private:
    // Runs the walk ahead on until it holds the picture after this one.
    void LookAhead();

    const ExportPlan& m_plan;
    const std::vector<SectionSpan>& m_sections;
    Source m_records;
    Source m_ahead;
    TimeMapper m_mapper;
    TimeMapper m_aheadMapper;
    std::size_t m_taken = 0;
    std::size_t m_aheadTaken = 0;
    // The times in the export of the pictures ahead, from this one on.
    std::deque<long long> m_pictures;
};

}  // namespace localplayer

#endif

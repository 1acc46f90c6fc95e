/*
 * Places a plan's records one at a time and gives each picture the time to the next one as its
 * duration. Next takes a record from one source, then LookAhead pulls the other on until two
 * picture times are queued, this one's and the following one's. Each source has its own
 * TimeMapper, since a mapping depends on the records mapped before it.
 */
#include "PlannedRecordWalk.h"

#include <utility>

namespace localplayer {

PlannedRecordWalk::PlannedRecordWalk(const ExportPlan& plan,
                                     const std::vector<SectionSpan>& sections,
                                     const PlanOptions& options, Source records, Source ahead)
    : m_plan(plan),
      m_sections(sections),
      m_records(std::move(records)),
      m_ahead(std::move(ahead)),
      m_mapper(plan.firstUnixMs, options, nullptr),
      m_aheadMapper(plan.firstUnixMs, options, nullptr) {}

std::optional<PlannedRecord> PlannedRecordWalk::Next() {
    if (m_taken == m_plan.recordCount) {
        return std::nullopt;
    }
    const std::optional<RecordInfo> r = m_records();
    if (!r) {
        return std::nullopt;
    }
    ++m_taken;
    const int section = PlannedSection(m_sections, *r);
    PlannedRecord p{*r, m_mapper.Map(*r, section), 0, section};
    if (r->videoLength == 0) {
        return p;
    }
    LookAhead();
    // The front entry is this picture's own time. With pictures at 0, 40 and 100 ms, dropping the
    // 0 leaves 40 in front, so the first lasts 40 ms.
    if (!m_pictures.empty()) {
        m_pictures.pop_front();
    }
    // The last picture shows until the plan's end.
    p.durationMs = (m_pictures.empty() ? m_plan.durationMs : m_pictures.front()) - p.timeMs;
    return p;
}

void PlannedRecordWalk::LookAhead() {
    while (m_pictures.size() < 2 && m_aheadTaken < m_plan.recordCount) {
        const std::optional<RecordInfo> r = m_ahead();
        if (!r) {
            return;
        }
        ++m_aheadTaken;
        // Records without video are mapped too, because they change how the mapper places later
        // ones.
        const long long timeMs = m_aheadMapper.Map(*r, PlannedSection(m_sections, *r));
        if (r->videoLength > 0) {
            m_pictures.push_back(timeMs);
        }
    }
}

}  // namespace localplayer

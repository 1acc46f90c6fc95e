/*
 * Builds a complete plan from records already in memory, in two passes. An ExportPlanner sees
 * every record first and settles the start, totals and chapters; a PlannedRecordWalk then begins
 * at that plan's startIndex, and what it returns fills the record list. The section and title
 * helpers also serve the planner.
 */
#include "ExportPlan.h"

#include "ExportPlanner.h"
#include "PlannedRecordWalk.h"
#include "time/TimeText.h"

namespace localplayer {

int PlannedSection(const std::vector<SectionSpan>& sections, const RecordInfo& r) {
    // The player numbers sections only when there are several.
    if (sections.size() < 2) {
        return 0;
    }
    const int number = SectionAt(sections, r.timeSec);
    return number > 0 ? number : -1;
}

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
    ExportPlanner planner(sections, options);
    for (const RecordInfo& r : records) {
        planner.Add(r);
    }
    ExportPlan plan = planner.Plan(path);
    // Each call makes a source with its own copy of `next`, so the two given to the walk advance
    // independently over the same records; nullopt marks the end.
    const auto from = [&](std::size_t next) {
        return [&records, next]() mutable -> std::optional<RecordInfo> {
            return next < records.size() ? std::optional(records[next++]) : std::nullopt;
        };
    };
    PlannedRecordWalk walk(plan, sections, options, from(plan.startIndex), from(plan.startIndex));
    plan.records.reserve(plan.recordCount);
    while (const auto p = walk.Next()) {
        plan.records.push_back(*p);
    }
    return plan;
}

}  // namespace localplayer

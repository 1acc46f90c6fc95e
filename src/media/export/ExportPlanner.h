// The plan of an export made while the records are walked one by one: the
// figures, chapters and first key frame that the container's header needs,
// without a list of the records, so that its memory does not grow with the
// recording. The start is the last key frame at or before --from (times may
// step backwards, so any record may move it), else the first key frame.
#ifndef LOCALPLAYER_MEDIA_EXPORT_EXPORT_PLANNER_H
#define LOCALPLAYER_MEDIA_EXPORT_EXPORT_PLANNER_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ExportPlan.h"
#include "TimeMapper.h"

namespace localplayer {

class ExportPlanner {
public:
    ExportPlanner(std::vector<SectionSpan> sections, const PlanOptions& options)
        : m_sections(std::move(sections)), m_options(options) {}
    // The time mapper writes into the plan it holds.
    ExportPlanner(const ExportPlanner&) = delete;
    ExportPlanner& operator=(const ExportPlanner&) = delete;

    // Takes the run's next record.
    void Add(const RecordInfo& r);
    // The plan without its records; throws MediaError naming `path` when the
    // range holds no frame or no key frame to start at.
    ExportPlan Plan(const std::string& path);

private:
    // A chapter whose end waits for the step at the end of the plan.
    struct OpenChapter {
        long long startMs = 0;
        long long firstSecond = 0;
        long long lastVideoMs = 0;
        long long lastSecond = 0;
        std::optional<long long> lastVideoDurationMs;  // known once the next picture comes
        std::optional<long long> nextStartMs;
    };
    struct Run {
        long long startMs = 0;
        long long firstSecond = 0;
        int section = 0;
        bool video = false;
    };
    struct Picture {
        long long timeMs = 0;
        long long second = 0;
    };

    void Begin(const RecordInfo& key);
    void Take(const RecordInfo& r);
    void Chapter(const PlannedRecord& p);
    void CloseRun(std::optional<long long> nextStartMs);

    std::vector<SectionSpan> m_sections;
    PlanOptions m_options;
    std::size_t m_index = 0;
    bool m_anyKey = false;
    long long m_framesAsked = 0;  // video frames before this record at or after --from
    // Of the plan from the start chosen so far.
    ExportPlan m_plan;
    std::optional<TimeMapper> m_mapper;
    bool m_ended = false;  // a record at or after the end came
    std::optional<Run> m_run;
    std::optional<Picture> m_lastPicture;
    std::optional<std::size_t> m_waiting;  // the chapter whose last picture was m_lastPicture
    std::vector<OpenChapter> m_chapters;
};

}  // namespace localplayer

#endif

/*
 * Computes an export's totals and chapters in one pass, starting over whenever a better starting
 * key frame turns up. Add passes each record from the current start on to Take, which drops those
 * past the end and hands the rest to Chapter, where they are grouped into runs by section. A
 * chapter stays open until the next picture or Plan settles its end. Records must come in
 * recording order, and Plan is called once, after the last, since it uses up the open chapters.
 */
#include "ExportPlanner.h"

#include <algorithm>

#include "MediaError.h"

namespace localplayer {

void ExportPlanner::Add(const RecordInfo& r) {
    const long long t = r.TimeMs();
    // With --from at 10000 and key frames at 0, 8000 and 12000, the plan begins at 0, restarts at
    // 8000 and ignores 12000.
    if (r.CountedKeyFrame() &&
        (!m_anyKey || (m_options.fromUnixMs && t <= *m_options.fromUnixMs))) {
        m_anyKey = true;
        Begin(r);
    }
    if (m_mapper) {
        Take(r);
    }
    // Counted after Begin, so framesBeforeKey leaves out the key frame itself.
    const bool asked = !m_options.fromUnixMs || t >= *m_options.fromUnixMs;
    m_framesAsked += r.videoLength > 0 && asked ? 1 : 0;
    ++m_index;
}

void ExportPlanner::Begin(const RecordInfo& key) {
    // Reset in place: the mapper keeps a pointer to m_plan.
    m_plan = ExportPlan{};
    m_plan.startIndex = m_index;
    m_plan.first = key;
    m_plan.firstUnixMs = key.TimeMs();
    m_plan.framesBeforeKey = m_framesAsked;
    m_mapper.emplace(key.TimeMs(), m_options, &m_plan);
    m_ended = false;
    m_run.reset();
    m_lastPicture.reset();
    m_waiting.reset();
    m_chapters.clear();
}

void ExportPlanner::Take(const RecordInfo& r) {
    // Playback stops at the first frame at or after the end.
    if (m_ended || (m_options.endUnixMs && r.TimeMs() >= *m_options.endUnixMs)) {
        // Stays set even if times step back below the end; only a new start clears it.
        m_ended = true;
        return;
    }
    const int section = PlannedSection(m_sections, r);
    const PlannedRecord p{r, m_mapper->Map(r, section), 0, section};
    ++m_plan.recordCount;
    m_plan.videoFrames += r.videoLength > 0 ? 1 : 0;
    m_plan.audioBytes += r.audioLength;
    m_plan.lastUnixMs = r.TimeMs();
    Chapter(p);
}

// One chapter for each run of records in a section that holds a picture; it
// ends with its last picture's showing, or where the next run starts.
void ExportPlanner::Chapter(const PlannedRecord& p) {
    if (m_run && p.section != m_run->section) {
        CloseRun(p.timeMs);
        m_run.reset();
    }
    if (!m_run) {
        m_run = Run{p.timeMs, p.record.timeSec, p.section, false};
    }
    if (p.record.videoLength == 0) {
        return;
    }
    // The waiting chapter may lie several runs back, as runs without a picture add no chapter and
    // leave m_waiting alone. This must come before m_lastPicture is replaced.
    if (m_lastPicture && m_waiting) {
        m_chapters[*m_waiting].lastVideoDurationMs = p.timeMs - m_lastPicture->timeMs;
    }
    m_waiting.reset();
    m_lastPicture = Picture{p.timeMs, p.record.timeSec};
    m_run->video = true;
}

void ExportPlanner::CloseRun(std::optional<long long> nextStartMs) {
    if (!m_run || !m_run->video) {
        return;
    }
    m_chapters.push_back({m_run->startMs, m_run->firstSecond, m_lastPicture->timeMs,
                          m_lastPicture->second, std::nullopt, nextStartMs});
    m_waiting = m_chapters.size() - 1;
}

ExportPlan ExportPlanner::Plan(const std::string& path) {
    if (!m_mapper) {
        throw MediaError(path, "no key frame to start the export at");
    }
    if (m_plan.recordCount == 0) {
        throw MediaError(path, "no frame to export in the range", MediaFailure::OutOfRange);
    }
    const long long step = m_mapper->Step();
    CloseRun(std::nullopt);
    m_run.reset();
    if (m_lastPicture) {
        m_plan.durationMs = m_lastPicture->timeMs + step;
    }
    m_plan.chapters.clear();
    for (const OpenChapter& c : m_chapters) {
        // The plan's last picture shows for one step.
        long long end = c.lastVideoMs + std::min(c.lastVideoDurationMs.value_or(step), step);
        // With a step of 40, a last picture at 1000 ends at 1040, even if the next comes at 5000;
        // a run starting at 1020 cuts it to 1020.
        if (c.nextStartMs) {
            end = std::min(end, *c.nextStartMs);
        }
        m_plan.chapters.push_back({c.startMs, end, c.firstSecond, c.lastSecond,
                                   ChapterTitle(c.firstSecond, c.lastSecond)});
    }
    m_chapters.clear();
    return m_plan;
}

}  // namespace localplayer

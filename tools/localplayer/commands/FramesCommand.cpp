#include <iostream>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "FrameReport.h"
#include "FrameSink.h"
#include "Interrupt.h"
#include "PlaybackRun.h"
#include "Recording.h"
#include "TimeRange.h"
#include "reader/RecordIndex.h"

namespace localplayer {
namespace {

// Queues the frame records; the main thread prints them.
class FrameLister : public FrameSink {
public:
    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char>,
                 std::span<const unsigned char>) override {
        std::lock_guard lock(m_mutex);
        FrameRow row{0,
                     info.timeSec,
                     info.timeMs,
                     info.videoLength,
                     info.audioLength,
                     info.videoParam1,
                     info.videoParam2,
                     info.videoParam3,
                     info.sectionNo};
        m_pending.push_back(row);
    }

    std::vector<FrameRow> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_pending, {});
    }

private:
    std::mutex m_mutex;
    std::vector<FrameRow> m_pending;
};

bool SameRecord(const FrameRow& row, const RecordInfo& r) {
    return row.timeSec == r.timeSec && row.timeMs == r.timeMs && row.videoLength == r.videoLength &&
           row.audioLength == r.audioLength;
}

// Gives each row its number in the recording and the offset and key-frame
// flag of its record: the walk follows the player through the records,
// past those a seek skipped.
class RecordMatcher {
public:
    RecordMatcher(const std::vector<RecordInfo>& records, std::size_t next)
        : m_records(records), m_next(next) {}

    void Fill(FrameRow& row) {
        while (m_next < m_records.size()) {
            const RecordInfo& r = m_records[m_next++];
            if (SameRecord(row, r)) {
                row.index = static_cast<long long>(m_next);
                row.offset = r.offset;
                row.keyFrame = r.keyFrame ? 1 : 0;
                return;
            }
        }
    }

private:
    const std::vector<RecordInfo>& m_records;
    std::size_t m_next;
};

void PrintRows(std::vector<FrameRow> rows, bool json, FrameTotals& totals, RecordMatcher& matcher) {
    for (FrameRow& row : rows) {
        matcher.Fill(row);
        AddFrame(totals, row);
        Data() << (json ? FrameJson(row).dump() : FrameLine(row)) << '\n';
    }
    CheckData();
}

void WarnWhenCutOff(const RecordIndex& index, const std::string& path) {
    if (index.End() == RunEnd::CutOff || index.End() == RunEnd::TooLong) {
        Warn(path, "the records end at byte " + std::to_string(index.EndOffset()) + " of " +
                       std::to_string(index.FileSize()) +
                       ": the list stops at the last whole record (check tells more)");
    }
}

FrameRow RowOf(const RecordInfo& r, long long number) {
    FrameRow row{number,
                 r.timeSec,
                 r.timeMs,
                 static_cast<int>(r.videoLength),
                 static_cast<int>(r.audioLength),
                 r.videoParam1,
                 r.videoParam2,
                 r.videoParam3,
                 0};
    row.offset = r.offset;
    row.keyFrame = r.keyFrame ? 1 : 0;
    return row;
}

// The records that the salvage scan finds, in file order, straight from the
// index: no player reads a recording without its description.
int ListSalvaged(const FramesOptions& options) {
    // Whatever stops the file from being read at all is the error still.
    OpenUnlessSalvaged(options.file, true);
    RecordIndex index(options.file, RecordIndex::Mode::Salvage);
    std::vector<RecordInfo> records = index.ReadAll();
    std::optional<long long> firstVideoMs;
    for (const RecordInfo& r : records) {
        if (r.CountedVideo()) {
            firstVideoMs = r.TimeMs();
            break;
        }
    }
    const RecordingSummary summary = SalvagedSummary(options.file, records);
    if (records.empty()) {
        throw CommandError(options.file, "the salvage scan finds no sound frame record");
    }
    TimeRange range = ResolveRange(options.range, options.file, summary, firstVideoMs, TellDetail);
    const RangeFrames frames = FramesIn(range, records, options.range, summary, TellDetail);
    if (!options.json) Data() << FrameHeading() << '\n';
    FrameTotals totals;
    for (std::size_t i = frames.first; i < frames.end; ++i) {
        const FrameRow row = RowOf(records[i], static_cast<long long>(i) + 1);
        AddFrame(totals, row);
        Data() << (options.json ? FrameJson(row).dump() : FrameLine(row)) << '\n';
        if (InterruptRequested()) throw Interrupted{};
    }
    Data() << (options.json ? TotalsJson(totals).dump() : TotalsLine(totals)) << '\n';
    CheckData();
    return kExitOk;
}

}  // namespace

int RunFrames(const FramesOptions& options) {
    if (options.salvage) return ListSalvaged(options);
    // Declared before the recording: the worker thread uses them until it ends.
    PlaybackMonitor monitor;
    FrameLister lister;
    std::optional<RangeLimit> limit;
    const std::unique_ptr<Recording> opened = OpenUnlessSalvaged(options.file, false);
    Recording& recording = *opened;
    const RecordingSummary summary = recording.Describe();
    RecordIndex index(options.file);
    const std::vector<RecordInfo> records = index.ReadAll();
    TimeRange range = ResolveRange(options.range, options.file, summary, records, TellDetail);
    const RangeFrames frames = FramesIn(range, records, options.range, summary, TellDetail);
    limit.emplace(lister, range, recording.Player());
    RouteFramesTo(recording.Player(), *limit, options.file);
    SeekToRange(recording, range, TellDetail);
    monitor.Attach(recording.Player());
    RecordMatcher matcher(records, frames.first);

    if (!options.json) {
        Data() << FrameHeading() << '\n';
    }
    FrameTotals totals;
    const auto flush = [&] {
        PrintRows(lister.Take(), options.json, totals, matcher);
        return !limit->Reached();
    };
    const PlaybackOutcome outcome =
        PlayToEnd(recording.Player(), monitor, options.file, flush, InterruptRequested);
    flush();
    Data() << (options.json ? TotalsJson(totals).dump() : TotalsLine(totals)) << '\n';
    CheckData();
    if (outcome == PlaybackOutcome::Cancelled) {
        std::cerr << "localplayer: " << options.file << ": interrupted\n";
        return InterruptExitCode();
    }
    if (!limit->Reached()) {
        WarnWhenCutOff(index, options.file);
    }
    return kExitOk;
}

}  // namespace localplayer

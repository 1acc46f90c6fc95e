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

namespace lpcli {
namespace {

// Queues the frame records; the main thread prints them.
class FrameLister : public FrameSink {
public:
    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char>,
                 std::span<const unsigned char>) override {
        std::lock_guard lock(m_mutex);
        FrameRow row{++m_count,        info.timeSec,     info.timeMs,
                     info.videoLength, info.audioLength, info.videoParam1,
                     info.videoParam2, info.videoParam3, info.sectionNo};
        m_pending.push_back(row);
    }

    std::vector<FrameRow> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_pending, {});
    }

private:
    std::mutex m_mutex;
    std::vector<FrameRow> m_pending;
    long long m_count = 0;
};

bool SameRecord(const FrameRow& row, const RecordInfo& r) {
    return row.timeSec == r.timeSec && row.timeMs == r.timeMs && row.videoLength == r.videoLength &&
           row.audioLength == r.audioLength;
}

// Gives each row the offset and key-frame flag of its record: the walk
// follows the player through the file, past the records a seek skipped.
class RecordMatcher {
public:
    explicit RecordMatcher(RecordIndex& index) : m_index(index) {}

    void Fill(FrameRow& row) {
        while (const auto r = m_index.Next()) {
            if (SameRecord(row, *r)) {
                row.offset = r->offset;
                row.keyFrame = r->keyFrame ? 1 : 0;
                return;
            }
        }
    }

private:
    RecordIndex& m_index;
};

void PrintRows(std::vector<FrameRow> rows, bool json, FrameTotals& totals, RecordMatcher& matcher) {
    for (FrameRow& row : rows) {
        matcher.Fill(row);
        AddFrame(totals, row);
        Data() << (json ? FrameJson(row).dump() : FrameLine(row)) << '\n';
    }
    CheckData();
}

void WarnWhenCutOff(RecordIndex& index, const std::string& path) {
    while (index.Next()) {
    }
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
    RecordingSummary summary;
    summary.path = options.file;
    summary.format = FormatOf(options.file);
    const TimeRange range =
        ResolveRange(options.range, options.file, summary, firstVideoMs, TellDetail);
    if (!options.json) Data() << FrameHeading() << '\n';
    FrameTotals totals;
    long long number = 0;
    for (const RecordInfo& r : records) {
        ++number;
        if (range.startUnixMs && r.TimeMs() < *range.startUnixMs) continue;
        if (range.endUnixMs && r.TimeMs() >= *range.endUnixMs) continue;
        const FrameRow row = RowOf(r, number);
        AddFrame(totals, row);
        Data() << (options.json ? FrameJson(row).dump() : FrameLine(row)) << '\n';
        if (InterruptRequested()) throw Interrupted{};
    }
    Data() << (options.json ? TotalsJson(totals).dump() : TotalsLine(totals)) << '\n';
    CheckData();
    if (records.empty()) {
        throw CommandError(options.file, "the salvage scan finds no sound frame record");
    }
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
    const TimeRange range =
        ResolveRange(options.range, recording, recording.Describe(), TellDetail);
    limit.emplace(lister, range.endUnixMs, recording.Player());
    RouteFramesTo(recording.Player(), *limit, options.file);
    if (range.seekSeconds) {
        recording.SeekTo(*range.seekSeconds);
    }
    monitor.Attach(recording.Player());
    RecordIndex index(options.file);
    RecordMatcher matcher(index);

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

}  // namespace lpcli

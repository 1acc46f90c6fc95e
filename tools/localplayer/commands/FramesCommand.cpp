#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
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
#include "time/RangeFinder.h"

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
// flag of its record: a walk of its own follows the player through the
// records, past those a seek skipped, from the range's first.
class RecordMatcher {
public:
    RecordMatcher(const std::string& path, const std::optional<RecordInfo>& first,
                  std::size_t number)
        : m_index(path), m_number(number) {
        if (first && number > 0) {
            m_index.StartAt(first->offset);
        }
    }

    void Fill(FrameRow& row) {
        while (const auto r = m_index.Next()) {
            ++m_number;
            if (SameRecord(row, *r)) {
                row.index = static_cast<long long>(m_number);
                row.offset = r->offset;
                row.keyFrame = r->keyFrame ? 1 : 0;
                return;
            }
        }
    }

    // The walk run on to the end of the records, for how it ended.
    const RecordIndex& Ended() {
        while (m_index.Next()) {
        }
        return m_index;
    }

private:
    RecordIndex m_index;
    std::size_t m_number;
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

// Walks a salvage scan on past `count` records.
void SkipRecords(RecordIndex& index, std::size_t count) {
    for (std::size_t i = 0; i < count && index.Next(); ++i) {
    }
}

// The records that the salvage scan finds, in file order, straight from the
// index: no player reads a recording without its description.
int ListSalvaged(const FramesOptions& options) {
    // Whatever stops the file from being read at all is the error still.
    OpenUnlessSalvaged(options.file, true);
    std::size_t count = 0;
    const RecordingSummary summary = SalvagedSummary(options.file, count, [] { return false; });
    if (count == 0) {
        throw CommandError(options.file, "the salvage scan finds no sound frame record");
    }
    TimeRange range =
        ResolveRange(options.range, options.file, RecordIndex::Mode::Salvage, summary, TellDetail);
    RangeFrames frames{0, count};
    if (range.startUnixMs || range.endUnixMs) {
        RecordIndex ranged(options.file, RecordIndex::Mode::Salvage);
        RangeFinder finder(range.startUnixMs, range.endUnixMs);
        finder.Walk(ranged);
        frames = FramesIn(range, finder, options.range, summary, TellDetail);
    }
    if (!options.json) Data() << FrameHeading() << '\n';
    FrameTotals totals;
    RecordIndex index(options.file, RecordIndex::Mode::Salvage);
    SkipRecords(index, frames.first);
    for (std::size_t i = frames.first; i < frames.end; ++i) {
        const auto r = index.Next();
        if (!r) break;
        const FrameRow row = RowOf(*r, static_cast<long long>(i) + 1);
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
    TimeRange range = ResolveRange(options.range, options.file, RecordIndex::Mode::Described,
                                   summary, TellDetail);
    // Without a range the rows start at the first record.
    std::optional<RecordInfo> first;
    std::size_t firstNumber = 0;
    if (range.startUnixMs || range.endUnixMs) {
        RecordIndex index(options.file);
        RangeFinder finder(range.startUnixMs, range.endUnixMs);
        finder.Walk(index);
        firstNumber = FramesIn(range, finder, options.range, summary, TellDetail).first;
        first = finder.First();
    }
    limit.emplace(lister, range, recording.Player());
    RouteFramesTo(recording.Player(), *limit, options.file);
    SeekToRange(recording, range, TellDetail);
    monitor.Attach(recording.Player());
    RecordMatcher matcher(options.file, first, firstNumber);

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
        WarnWhenCutOff(matcher.Ended(), options.file);
    }
    return kExitOk;
}

}  // namespace localplayer

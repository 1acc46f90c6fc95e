#include <chrono>
#include <condition_variable>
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

// How long the printing waits for more rows before it lets the playback
// loop look at the player.
constexpr std::chrono::milliseconds kQuietAfter{5};

// Queues the frame records; the main thread prints them. A full queue holds
// the player until the printing catches up, so that a slow reader of the
// list (a pipe into a pager) costs no memory.
class FrameLister : public FrameSink {
public:
    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char>,
                 std::span<const unsigned char>) override {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_pending.size() < kMostPending || m_closed; });
        if (m_closed) {
            return;
        }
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
        if (m_pending.size() == 1) {
            m_ready.notify_one();
        }
    }

    // The rows queued into `rows`, or those that come within `wait` when
    // none are; the queue goes on in the buffer `rows` had.
    void Take(std::vector<FrameRow>& rows, std::chrono::milliseconds wait) {
        rows.clear();
        std::unique_lock lock(m_mutex);
        m_ready.wait_for(lock, wait, [this] { return !m_pending.empty(); });
        std::swap(rows, m_pending);
        m_room.notify_one();
    }

    // No more rows are printed: the player goes on without queueing them.
    void Close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_room.notify_all();
    }

private:
    // About 2 MB of rows, more than the player hands out between two looks.
    static constexpr std::size_t kMostPending = std::size_t{1} << 15;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::vector<FrameRow> m_pending;
    bool m_closed = false;
};

// Closes the lister when the command leaves, before the player closes: a
// player held at a full queue then ends.
class ListerClosing {
public:
    explicit ListerClosing(FrameLister& lister) : m_lister(lister) {}
    ~ListerClosing() { m_lister.Close(); }
    ListerClosing(const ListerClosing&) = delete;
    ListerClosing& operator=(const ListerClosing&) = delete;

private:
    FrameLister& m_lister;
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

void PrintRows(std::vector<FrameRow>& rows, bool json, FrameTotals& totals,
               RecordMatcher& matcher) {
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
    const ListerClosing closing(lister);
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
    // Prints the rows while they keep coming, so that the player waits at a
    // full queue no longer than the printing takes.
    std::vector<FrameRow> rows;
    const auto flush = [&] {
        for (;;) {
            lister.Take(rows, kQuietAfter);
            if (rows.empty()) {
                break;
            }
            PrintRows(rows, options.json, totals, matcher);
            if (limit->Reached() || InterruptRequested()) {
                break;
            }
        }
        if (limit->Reached()) {
            lister.Close();
            return false;
        }
        return true;
    };
    const auto interrupted = [&] {
        if (!InterruptRequested()) {
            return false;
        }
        lister.Close();
        return true;
    };
    const PlaybackOutcome outcome =
        PlayToEnd(recording.Player(), monitor, options.file, flush, interrupted);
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

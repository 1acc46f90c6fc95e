/*
 * Lists the frames of a recording while it plays. The worker thread queues a row for each frame in
 * FrameLister, and the main thread takes the queued rows in batches, prints them and adds them to
 * the totals. The queue is the state the two threads share, guarded by its mutex.
 */
#include <iostream>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "CommandError.h"
#include "Commands.h"
#include "FrameReport.h"
#include "FrameSink.h"
#include "Interrupt.h"
#include "PlaybackMonitor.h"
#include "Recording.h"

namespace lpcli {
namespace {

// Queues the frame records; the main thread prints them.
class FrameLister : public FrameSink {
public:
    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char>,
                 std::span<const unsigned char>) override {
        // The lock also covers m_count, so rows are numbered from 1 in the order they are queued.
        std::lock_guard lock(m_mutex);
        m_pending.push_back({++m_count, info.timeSec, info.timeMs, info.videoLength,
                             info.audioLength, info.videoParam1, info.videoParam2, info.videoParam3,
                             info.sectionNo});
    }

    std::vector<FrameRow> Take() {
        std::lock_guard lock(m_mutex);
        // Moves the batch out and leaves an empty queue, so the lock is not held while rows are
        // printed.
        return std::exchange(m_pending, {});
    }

private:
    std::mutex m_mutex;
    std::vector<FrameRow> m_pending;
    long long m_count = 0;
};

void PrintRows(const std::vector<FrameRow>& rows, bool json, FrameTotals& totals) {
    for (const FrameRow& row : rows) {
        AddFrame(totals, row);
        std::cout << (json ? FrameJson(row).dump() : FrameLine(row)) << '\n';
    }
}

}  // namespace

int RunFrames(const FramesOptions& options) {
    // Declared before the recording: the worker thread uses them until it ends.
    PlaybackMonitor monitor;
    FrameLister lister;
    Recording recording(options.file);
    RouteFramesTo(recording.Player(), lister, options.file);
    monitor.Attach(recording.Player());
    InstallInterruptHandler();

    if (!options.json) {
        std::cout << FrameHeading() << '\n';
    }
    FrameTotals totals;
    const auto flush = [&] {
        PrintRows(lister.Take(), options.json, totals);
        return true;
    };
    const PlaybackOutcome outcome = PlayToEnd(recording.Player(), monitor, options.file, flush);
    // Picks up rows queued after the last poll; without it they would be missing from both the
    // list and the totals.
    flush();
    std::cout << (options.json ? TotalsJson(totals).dump() : TotalsLine(totals)) << '\n';
    if (outcome == PlaybackOutcome::Interrupted) {
        // Flushed first so that the list precedes the message when both streams go to one place.
        std::cout.flush();
        std::cerr << "localplayer: " << options.file << ": interrupted\n";
        return kExitInterrupted;
    }
    return kExitOk;
}

}  // namespace lpcli

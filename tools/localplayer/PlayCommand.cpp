#include <iostream>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "Interrupt.h"
#include "PlaybackMonitor.h"
#include "ProgressText.h"
#include "Recording.h"
#include "Terminal.h"
#include "TimeRange.h"
#include "TimeText.h"

namespace lpcli {
namespace {

void PreparePlayback(Recording& recording, const PlayOptions& options, const TimeRange& range) {
    LocalPlayerInterface& player = recording.Player();
    const std::string& path = recording.Path();
    if (!player.InitModel(true, true)) {
        throw CommandError(path, "cannot create a decoder instance");
    }
    // This tool has no window: the decoder instance decodes and paces without
    // one, and the decoder library refuses a window that does not exist.
    if (options.volume && player.SetAudioVolume(*options.volume) != PLAY_OK) {
        throw CommandError(path,
                           "the decoder refused the volume " + std::to_string(*options.volume));
    }
    if (player.SetSpeed(options.speed) != PLAY_OK) {
        throw CommandError(path, "the player refused the speed " + std::to_string(options.speed));
    }
    if (range.seekSeconds) {
        recording.SeekTo(*range.seekSeconds);
    }
}

// On standard error: a line redrawn in place on a terminal; elsewhere one
// line per new second. Nothing with -q.
class ProgressPrinter {
public:
    // Keeps a reference to the summary, which must outlive the printer; the span is computed once
    // here.
    ProgressPrinter(const RecordingSummary& summary, bool terminal)
        : m_summary(summary),
          m_span(RecordingSpan(summary.start, summary.end, summary.sections)),
          m_terminal(terminal) {}

    void Update(PlaybackMonitor& monitor) {
        if (Quiet()) {
            return;
        }
        if (!m_terminal) {
            // Takes the seconds queued since the last call, so a log gets a line for each one even
            // when several arrive between two updates. A terminal shows just the latest state.
            for (const SecondReached& s : monitor.TakeNewSeconds()) {
                std::cerr << Text(s.second, s.frames) << '\n';
            }
            return;
        }
        const PlaybackState state = monitor.State();
        // Before the first frame there is no time worth showing.
        if (state.frames > 0) {
            RedrawLine(Text(state.second, state.frames));
            m_drawn = true;
        }
    }

    void Finish() {
        if (m_drawn) {
            EndRedrawnLine();
        }
    }

private:
    std::string Text(long long second, long long frames) const {
        return PlayProgressText({second, frames, SectionAt(m_summary.sections, second), m_span});
    }

    const RecordingSummary& m_summary;
    TimeSpan m_span;
    bool m_terminal;
    bool m_drawn = false;
};

std::string EndReport(const PlaybackState& state, PlaybackOutcome outcome) {
    std::string text = outcome == PlaybackOutcome::Interrupted ? "stopped: " : "end: ";
    text += std::to_string(state.frames) + " frames played";
    if (state.frames > 0) {
        text += ", the last at " + FormatLocalTime(state.second);
    }
    return text;
}

}  // namespace

int RunPlay(const PlayOptions& options) {
    // Declared before the recording: the worker thread uses it until it ends.
    PlaybackMonitor monitor;
    Recording recording(options.file);
    const RecordingSummary summary = recording.Describe();
    const TimeRange range = ResolveRange(options.range, recording, summary);
    PreparePlayback(recording, options, range);
    monitor.Attach(recording.Player());
    if (range.endUnixMs) {
        monitor.PauseAt(*range.endUnixMs);
    }

    ProgressPrinter progress(summary, ProgressIsTerminal());
    // The process callback gives whole seconds: playback stops in the
    // second of the end.
    const auto reachedEnd = [&] {
        return range.endUnixMs && monitor.State().second >= 0 &&
               monitor.State().second * 1000 >= *range.endUnixMs;
    };
    const PlaybackOutcome outcome = PlayToEnd(recording.Player(), monitor, options.file, [&] {
        progress.Update(monitor);
        return !reachedEnd();
    });
    progress.Update(monitor);
    progress.Finish();
    Tell(EndReport(monitor.State(), outcome));
    return outcome == PlaybackOutcome::Interrupted ? InterruptExitCode() : kExitOk;
}

}  // namespace lpcli

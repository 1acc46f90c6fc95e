#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "Interrupt.h"
#include "PlaybackRun.h"
#include "ProgressText.h"
#include "Recording.h"
#include "Terminal.h"
#include "TimeRange.h"
#include "TimeText.h"

#if defined(LOCALPLAYER_HAVE_WINDOW)
#include "FrameStepper.h"
#include "PlayerWindow.h"
#include "WindowControl.h"
#endif

namespace lpcli {
namespace {

// `window` is null without a window.
void PreparePlayback(Recording& recording, const PlayOptions& options, const TimeRange& range,
                     HWND window) {
    LocalPlayerInterface& player = recording.Player();
    const std::string& path = recording.Path();
    if (!player.InitModel(true, true)) {
        throw CommandError(path, "cannot create a decoder instance");
    }
    // Without a window the decoder instance decodes and paces all the same,
    // silently.
    if (window != nullptr && !player.SetWindowHwnd(window)) {
        throw CommandError(path, "the decoder library refused the window");
    }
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
    ProgressPrinter(const RecordingSummary& summary, bool terminal)
        : m_summary(summary),
          m_span(RecordingSpan(summary.start, summary.end, summary.sections)),
          m_terminal(terminal) {}

    void Update(PlaybackMonitor& monitor) {
        if (Quiet()) {
            return;
        }
        if (!m_terminal) {
            for (const SecondReached& s : monitor.TakeNewSeconds()) {
                std::cerr << Text(s.second, s.frames) << '\n';
            }
            return;
        }
        const PlaybackState state = monitor.State();
        if (state.frames > 0) {
            RedrawLine(Text(state.second, state.frames));
            m_drawn = true;
        }
    }

    // A line of its own, below the progress line.
    void Note(const std::string& text) {
        Finish();
        Tell(text);
    }

    void Finish() {
        if (m_drawn) {
            EndRedrawnLine();
            m_drawn = false;
        }
    }

    const TimeSpan& Span() const { return m_span; }

private:
    std::string Text(long long second, long long frames) const {
        return PlayProgressText({second, frames, SectionAt(m_summary.sections, second), m_span});
    }

    const RecordingSummary& m_summary;
    TimeSpan m_span;
    bool m_terminal;
    bool m_drawn = false;
};

enum class Ending { Ended, Interrupted, Quit };

std::string EndReport(const PlaybackState& state, Ending ending) {
    std::string text = ending == Ending::Interrupted ? "stopped: "
                       : ending == Ending::Quit      ? "quit: "
                                                     : "end: ";
    text += std::to_string(state.frames) + " frames played";
    if (state.frames > 0) {
        text += ", the last at " + FormatLocalTime(state.second);
    }
    return text;
}

#if defined(LOCALPLAYER_HAVE_WINDOW)
// Short enough for keys to act at once and for a lively title.
constexpr std::chrono::milliseconds kWindowTick{50};
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 360;
constexpr int kLargestSide = 8192;

struct WindowPlan {
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    SeekRange seeks;
    std::vector<RecordInfo> records;
};

// The picture's size from the first record with video, and how far seeks go.
WindowPlan PlanWindow(const Recording& recording) {
    WindowPlan plan;
    plan.records = RecordIndex(recording.Path()).ReadAll();
    const std::vector<RecordInfo>& records = plan.records;
    for (const RecordInfo& r : records) {
        if (r.videoLength > 0) {
            if (r.videoParam1 > 0 && r.videoParam2 > 0 && r.videoParam1 <= kLargestSide &&
                r.videoParam2 <= kLargestSide) {
                plan.width = r.videoParam1;
                plan.height = r.videoParam2;
            }
            break;
        }
    }
    // Seeks count from, and land on, records with enough video to count.
    const auto first = std::find_if(records.begin(), records.end(),
                                    [](const RecordInfo& r) { return r.CountedVideo(); });
    const auto lastKey = std::find_if(records.rbegin(), records.rend(),
                                      [](const RecordInfo& r) { return r.CountedKeyFrame(); });
    if (first != records.end() && lastKey != records.rend()) {
        plan.seeks.firstVideoMs = first->TimeMs();
        plan.seeks.lastKeySecond =
            static_cast<long>(std::max(0LL, (lastKey->TimeMs() - first->TimeMs()) / 1000));
    }
    return plan;
}

// Windows always has a desktop; X11 one only where $DISPLAY names it.
bool WindowExpected() {
#if defined(_WIN32)
    return true;
#else
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
#endif
}

std::unique_ptr<PlayerWindow> OpenWindow(const PlayOptions& options, const WindowPlan& plan) {
    if (options.noWindow) {
        return nullptr;
    }
    std::string why;
    std::unique_ptr<PlayerWindow> window = PlayerWindow::Open(plan.width, plan.height, why);
    if (!window && WindowExpected()) {
        Warn(options.file, why + ": playing without a window");
    }
    return window;
}

Ending PlayInWindow(Recording& recording, PlaybackMonitor& monitor, PlayerWindow& window,
                    WindowControl& control, ProgressPrinter& progress,
                    const std::function<bool()>& reachedEnd, bool autoExit) {
    LocalPlayerInterface& player = recording.Player();
    const std::string name = std::filesystem::path(recording.Path()).filename().string();
    if (player.Play() != PLAY_OK) {
        throw CommandError(recording.Path(), "the player refused to play");
    }
    std::string title;
    while (!monitor.WaitForEnd(std::chrono::milliseconds(0))) {
        if (InterruptRequested()) {
            StopPlayback(player, monitor, recording.Path());
            return Ending::Interrupted;
        }
        for (const WindowEvent& event : window.WaitForInput(kWindowTick)) {
            if (!control.Apply(event)) {
                StopPlayback(player, monitor, recording.Path());
                return Ending::Quit;
            }
        }
        control.Follow();
        control.UpdateDisplay();
        progress.Update(monitor);
        const std::string now = control.Title(name);
        if (now != title) {
            window.SetTitle(now);
            title = now;
        }
        // As ffplay: the last frame stays until q, unless --autoexit.
        const bool rangeEnded = reachedEnd();
        if (autoExit && (rangeEnded || control.AtEnd())) {
            StopPlayback(player, monitor, recording.Path());
            return Ending::Ended;
        }
        if (rangeEnded) {
            control.PausedAtEnd();
        }
    }
    return InterruptRequested() ? Ending::Interrupted : Ending::Ended;
}
#endif

}  // namespace

int RunPlay(const PlayOptions& options) {
    // Declared before the recording: the worker thread uses it until it ends.
    PlaybackMonitor monitor;
#if defined(LOCALPLAYER_HAVE_WINDOW)
    // Outlives the recording, whose decoder instance draws into it.
    std::unique_ptr<PlayerWindow> window;
#endif
    Recording recording(options.file);
    const RecordingSummary summary = recording.Describe();
    const TimeRange range = ResolveRange(options.range, recording, summary, TellDetail);
    HWND handle = nullptr;
#if defined(LOCALPLAYER_HAVE_WINDOW)
    WindowPlan plan;
    if (!options.noWindow) {
        plan = PlanWindow(recording);
        window = OpenWindow(options, plan);
    }
    if (window) {
        handle = window->Handle();
        window->SetTitle(std::filesystem::path(options.file).filename().string());
    }
#endif
    PreparePlayback(recording, options, range, handle);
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
    Ending ending = Ending::Ended;
    bool played = false;
#if defined(LOCALPLAYER_HAVE_WINDOW)
    if (window) {
        long volume = options.volume.value_or(100);
        recording.Player().GetAudioVolume(volume);
        WindowSetup setup{options.file, std::move(plan.records), summary.sections, progress.Span(),
                          plan.seeks,   range.seekSeconds,       volume,           options.speed};
        WindowControl control(recording.Player(), monitor, *window, std::move(setup),
                              [&](const std::string& text) { progress.Note(text); });
        ending = PlayInWindow(recording, monitor, *window, control, progress, reachedEnd,
                              options.autoExit);
        played = true;
    }
#endif
    if (!played) {
        const PlaybackOutcome outcome = PlayToEnd(
            recording.Player(), monitor, options.file,
            [&] {
                progress.Update(monitor);
                return !reachedEnd();
            },
            InterruptRequested);
        ending = outcome == PlaybackOutcome::Cancelled ? Ending::Interrupted : Ending::Ended;
    }
    progress.Update(monitor);
    progress.Finish();
    Tell(EndReport(monitor.State(), ending));
    return ending == Ending::Interrupted ? InterruptExitCode() : kExitOk;
}

}  // namespace lpcli

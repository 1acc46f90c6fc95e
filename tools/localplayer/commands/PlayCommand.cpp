#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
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

#include "FrameStepper.h"
#include "LazyRecords.h"
#include "RecordWindows.h"
#include "reader/RecordIndex.h"
#include "time/RangeFinder.h"

#if defined(LOCALPLAYER_HAVE_WINDOW)
#include "PlayerWindow.h"
#include "WindowControl.h"
#endif

namespace localplayer {
namespace {

// `window` is null without a window.
void PreparePlayback(Recording& recording, const PlayOptions& options, HWND window) {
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
}

// Where playback stands before it starts: the record the player hands over
// next, and the frames counted until then.
struct StartPoint {
    std::size_t next = 0;
    long long counted = 0;
};

// What the walk to the range found: the range's frames, and from the
// records the stretch that leads up to its first frame.
struct RangeWalk {
    RangeFrames frames;
    std::optional<long long> firstVideoMs;
    std::size_t firstVideo = 0;
};

// Whether the records held begin at a key frame before the range's first.
bool KeyBefore(const LazyRecords& records, std::size_t first) {
    return !records.Held().empty() && records.First() < first &&
           records.Held().front().CountedKeyFrame();
}

// Puts the player on the range's first frame: a seek to the key frame at or
// before it, then single frames up to it, decoded as its picture needs.
StartPoint ReachFirstFrame(Recording& recording, PlaybackMonitor& monitor,
                           const LazyRecords& records, const RangeWalk& walk,
                           const TimeRange& range) {
    const RangeFrames& frames = walk.frames;
    if (frames.first == 0) {
        return {};
    }
    if (KeyBefore(records, frames.first) && walk.firstVideoMs) {
        const std::deque<RecordInfo>& held = records.Held();
        RecordWindows windows(recording.Path(), records.First() + held.size());
        windows.Add(records.First(), std::vector<RecordInfo>(held.begin(), held.end()));
        FrameStepper stepper(recording.Player(), monitor, recording.Path(), std::move(windows),
                             walk.firstVideo, *walk.firstVideoMs);
        stepper.SetPoll([] {
            if (InterruptRequested()) {
                throw Interrupted{};
            }
        });
        stepper.Show(frames.first - 1);
        return {stepper.Next(), monitor.State().frames};
    }
    // The range starts at the first key frame, where a seek lands.
    if (range.seekSeconds) {
        recording.SeekTo(*range.seekSeconds);
        return {frames.first, 0};
    }
    return {};
}

// The record handed over last once `counted` frames are reported, counted
// from `start`; nothing before the first.
std::optional<std::size_t> RecordAfter(const StartPoint& start, long long counted,
                                       LazyRecords& records) {
    if (counted <= start.counted) {
        return std::nullopt;
    }
    const std::size_t index = start.next + static_cast<std::size_t>(counted - start.counted) - 1;
    return records.At(index) != nullptr ? std::optional<std::size_t>(index) : std::nullopt;
}

// Walks as far as the range's frames and the way to them need: to the
// range's first record, its end, and a record with video from the first on,
// where the single frames up to the first end at the latest. Holds only the
// records from the last key frame before the first to that record with
// video.
RangeWalk WalkToRange(TimeRange& range, LazyRecords& records, const RangeOptions& options,
                      const RecordingSummary& summary) {
    const std::optional<long long> start = range.startUnixMs;
    const std::optional<long long> end = range.endUnixMs;
    RangeWalk walk;
    if (!start && !end) {
        records.StopHolding();
        return walk;
    }
    RangeFinder finder(start, end);
    std::optional<std::size_t> first;
    std::optional<std::size_t> firstVideo;
    bool keySeen = false;
    bool ends = !end;
    bool stepped = false;
    records.WalkUntil([&](const RecordInfo& r, std::size_t i) {
        finder.Add(r);
        if (!firstVideo && r.CountedVideo()) firstVideo = i;
        if (!first && (!start || r.TimeMs() >= *start)) first = i;
        if (!first) {
            // The single frames to the first start at the last key frame.
            if (r.CountedKeyFrame()) {
                keySeen = true;
                records.Forget(i);
            } else if (!keySeen) {
                records.Forget(i + 1);
            }
            return false;
        }
        ends = ends || r.TimeMs() >= *end;
        const bool wasStepped = stepped;
        stepped = stepped || *first == 0 || r.videoLength > 0;
        if (stepped && !wasStepped) records.StopHolding();
        return ends && stepped;
    });
    walk.frames = FramesIn(range, finder, options, summary, TellDetail);
    walk.firstVideoMs = finder.FirstVideoMs();
    walk.firstVideo = firstVideo.value_or(0);
    return walk;
}

// On standard error: a line redrawn in place on a terminal; elsewhere one
// line per new second. Nothing with -q. Frames are named by their number in
// the recording, from the records the player hands over.
class ProgressPrinter {
public:
    using RecordAt = std::function<std::optional<std::size_t>(long long counted)>;
    using RecordOf = std::function<const RecordInfo&(std::size_t index)>;

    ProgressPrinter(const RecordingSummary& summary, bool terminal)
        : m_summary(summary),
          m_span(RecordingSpan(summary.start, summary.end, summary.sections)),
          m_terminal(terminal) {}

    // How counts of frames name records; `firstCount` is the count at the
    // first frame played, after those that led up to it.
    void Follow(RecordAt recordAt, RecordOf recordOf, long long firstCount) {
        m_recordAt = std::move(recordAt);
        m_recordOf = std::move(recordOf);
        m_firstCount = firstCount;
    }

    void Update(PlaybackMonitor& monitor) {
        if (Quiet()) {
            return;
        }
        if (!m_terminal) {
            // The first frame, then the first of each new second.
            std::vector<SecondReached> seconds = monitor.TakeNewSeconds();
            if (!m_started && monitor.State().frames >= m_firstCount) {
                Print(m_recordAt(m_firstCount));
                m_started = true;
            }
            for (const SecondReached& s : seconds) {
                if (s.frames > m_firstCount) {
                    Print(m_recordAt(s.frames));
                }
            }
            return;
        }
        if (const auto index = m_recordAt(monitor.State().frames)) {
            RedrawLine(Text(*index));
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

    // "end: 250 frames played, the last frame 750 at 2024-01-15 08:00:29.960"
    std::string EndReport(const PlaybackState& state, long long before,
                          const std::string& ending) const {
        std::string text = ending + std::to_string(state.frames - before) + " frames played";
        if (const auto index = m_recordAt(state.frames)) {
            const RecordInfo& r = m_recordOf(*index);
            text += ", the last frame " + std::to_string(*index + 1) + " at " +
                    FormatLocalTimeMs(r.timeSec, r.timeMs);
        }
        return text;
    }

private:
    void Print(std::optional<std::size_t> index) const {
        if (index) {
            std::cerr << Text(*index) << '\n';
        }
    }

    std::string Text(std::size_t index) const {
        const RecordInfo& r = m_recordOf(index);
        return PlayProgressText({r.TimeMs(), static_cast<long long>(index) + 1,
                                 SectionAt(m_summary.sections, r.timeSec), m_span});
    }

    const RecordingSummary& m_summary;
    TimeSpan m_span;
    bool m_terminal;
    bool m_drawn = false;
    RecordAt m_recordAt = [](long long) { return std::nullopt; };
    RecordOf m_recordOf;
    long long m_firstCount = 1;
    bool m_started = false;
};

enum class Ending { Ended, Interrupted, Quit };

// The last progress and the end report.
void Conclude(ProgressPrinter& progress, PlaybackMonitor& monitor, const StartPoint& start,
              Ending ending) {
    progress.Update(monitor);
    progress.Finish();
    const char* text = ending == Ending::Interrupted ? "stopped: "
                       : ending == Ending::Quit      ? "quit: "
                                                     : "end: ";
    Tell(progress.EndReport(monitor.State(), start.counted, text));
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
    std::size_t records = 0;
    // The first record and every key frame, where windows of records are
    // read from.
    std::vector<RecordWindows::Place> places;
    std::size_t firstVideo = 0;
};

// The picture's size from the first record with video.
void TakeSize(const RecordInfo& r, WindowPlan& plan) {
    if (r.videoParam1 > 0 && r.videoParam2 > 0 && r.videoParam1 <= kLargestSide &&
        r.videoParam2 <= kLargestSide) {
        plan.width = r.videoParam1;
        plan.height = r.videoParam2;
    }
}

// A walk of the headers: the picture's size, how far seeks go (they count
// from, and land on, records with enough video to count), and where each
// key frame is. `whole` false stops at the first record with video; `stop`
// ends the walk early.
WindowPlan PlanWindow(const std::string& path, bool whole,
                      const std::atomic<bool>* stop = nullptr) {
    WindowPlan plan;
    RecordIndex index(path);
    index.ReadHeadersOnly();
    bool sized = false;
    std::optional<long long> firstMs;
    std::optional<long long> lastKeyMs;
    for (std::size_t i = 0; const auto r = index.Next(); ++i) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        if (!sized && r->videoLength > 0) {
            TakeSize(*r, plan);
            sized = true;
            if (!whole) break;
        }
        if (!firstMs && r->CountedVideo()) {
            firstMs = r->TimeMs();
            plan.firstVideo = i;
        }
        if (i == 0 || r->CountedKeyFrame()) plan.places.push_back({r->offset, i});
        if (r->CountedKeyFrame()) lastKeyMs = r->TimeMs();
        plan.records = i + 1;
    }
    if (firstMs && lastKeyMs) {
        plan.seeks.firstVideoMs = *firstMs;
        plan.seeks.lastKeySecond = static_cast<long>(std::max(0LL, (*lastKeyMs - *firstMs) / 1000));
    }
    return plan;
}

// The whole walk for the window, on a thread of its own beside the walk to
// the range; ended early when the command ends before it needs it.
struct PlanBeside {
    ~PlanBeside() { stop = true; }
    std::atomic<bool> stop{false};
    std::future<WindowPlan> plan;
};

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
#if defined(LOCALPLAYER_HAVE_WINDOW)
    PlanBeside planned;
    if (!options.noWindow && WindowExpected()) {
        planned.plan = std::async(std::launch::async,
                                  [&] { return PlanWindow(options.file, true, &planned.stop); });
    }
#endif
    // Read up to where playback starts; the rest as it plays.
    LazyRecords records(options.file);
    TimeRange range = ResolveRange(options.range, options.file, RecordIndex::Mode::Described,
                                   summary, TellDetail);
    const RangeWalk walk = WalkToRange(range, records, options.range, summary);
    const RangeFrames& frames = walk.frames;
    HWND handle = nullptr;
#if defined(LOCALPLAYER_HAVE_WINDOW)
    WindowPlan plan;
    if (!options.noWindow) {
        // The picture's size from the first record with video; the seeks
        // of the window need every record.
        window = OpenWindow(options, PlanWindow(options.file, false));
    }
    if (window) {
        plan = planned.plan.valid() ? planned.plan.get() : PlanWindow(options.file, true);
        handle = window->Handle();
        window->SetTitle(std::filesystem::path(options.file).filename().string());
    }
#endif
    PreparePlayback(recording, options, handle);
    monitor.Attach(recording.Player());
    const StartPoint start = ReachFirstFrame(recording, monitor, records, walk, range);

    ProgressPrinter progress(summary, ProgressIsTerminal());
    // RecordAfter has read the record it names.
    progress.Follow([&](long long counted) { return RecordAfter(start, counted, records); },
                    [&](std::size_t index) -> const RecordInfo& { return *records.At(index); },
                    start.counted + 1);
    Ending ending = Ending::Ended;
    bool played = false;
#if defined(LOCALPLAYER_HAVE_WINDOW)
    if (window) {
        long volume = options.volume.value_or(100);
        recording.Player().GetAudioVolume(volume);
        WindowSetup setup{
            options.file,
            RecordWindows(options.file, plan.records),
            std::move(plan.places),
            plan.firstVideo,
            summary.sections,
            progress.Span(),
            plan.seeks,
            start.next,
            start.counted,
            range.endUnixMs ? std::optional<std::size_t>(frames.end - 1) : std::nullopt,
            volume,
            options.speed,
            options.autoExit};
        WindowControl control(recording.Player(), monitor, *window, std::move(setup),
                              [&](const std::string& text) { progress.Note(text); });
        progress.Follow(
            [&](long long counted) { return control.ShownAt(counted); },
            [&](std::size_t index) -> const RecordInfo& { return control.Record(index); },
            start.counted + 1);
        ending = PlayInWindow(
            recording, monitor, *window, control, progress, [&] { return control.AtRangeEnd(); },
            options.autoExit);
        Conclude(progress, monitor, start, ending);
        played = true;
    }
#endif
    if (!played) {
        // The count of frames at the range's last, where playback pauses.
        const std::optional<long long> lastCount =
            range.endUnixMs
                ? std::optional<long long>(start.counted + static_cast<long long>(frames.end) -
                                           static_cast<long long>(start.next))
                : std::nullopt;
        monitor.PauseAtFrames(lastCount);
        const PlaybackOutcome outcome = PlayToEnd(
            recording.Player(), monitor, options.file,
            [&] {
                progress.Update(monitor);
                return !lastCount || monitor.State().frames < *lastCount;
            },
            InterruptRequested);
        ending = outcome == PlaybackOutcome::Cancelled ? Ending::Interrupted : Ending::Ended;
        Conclude(progress, monitor, start, ending);
    }
    return ending == Ending::Interrupted ? InterruptExitCode() : kExitOk;
}

}  // namespace localplayer

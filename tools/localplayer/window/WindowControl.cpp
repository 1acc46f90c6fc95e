/*
 * Carries out the window's input on the player and keeps track of which record of the recording is
 * on the screen. Apply dispatches each event to a method that drives the player and reports the
 * outcome through m_note. The monitor only counts frames; m_position turns that count into a
 * record index, and m_stepper holds the records and the next one to hand over. Whenever playback
 * jumps, m_position must be restarted first, because the count at which the monitor pauses is
 * computed from it. Follow and UpdateDisplay react to the passing of frames and time rather than
 * to keys, so they need calling repeatedly.
 */
#include "WindowControl.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "Commands.h"
#include "Interrupt.h"
#include "PictureError.h"
#include "SpeedFactor.h"
#include "TimeText.h"

namespace localplayer {
namespace {

constexpr long kVolumeStep = 10;
constexpr long kMaxVolume = 100;
// As long as mpv shows its display after a key.
constexpr std::chrono::milliseconds kDisplayAfterKey{1500};

// "0:12.480".
std::string PositionMs(long long ms) { return FormatPositionMs(ms); }

// The maximum speed is no power-of-two step, so it is caught before SpeedFactorText would use it
// as an exponent.
std::string SpeedText(int step) { return step == kFastestSpeed ? "max" : SpeedFactorText(step); }

// "2024-01-15_08-00-12.480": a file name's part that sorts by time.
std::string FileNameTime(const RecordInfo& r) {
    // Colons are not allowed in Windows file names, and a space would need quoting in a shell.
    std::string text = FormatLocalTimeMs(r.timeSec, r.timeMs);
    std::replace(text.begin(), text.end(), ' ', '_');
    std::replace(text.begin(), text.end(), ':', '-');
    return text;
}

// Records kept behind the frame shown, for single frames back; those
// before them are read again from the key frame before where asked for.
constexpr std::size_t kKeptBehind = 1024;

RecordWindows Placed(WindowSetup& setup) {
    // Takes both the places and the records out of the setup. The rest of it stays in use as
    // m_setup, but these two must not be read from there afterwards.
    setup.records.UsePlaces(std::exchange(setup.places, {}));
    return std::move(setup.records);
}

}  // namespace

WindowControl::WindowControl(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                             PlayerWindow& window, WindowSetup setup,
                             std::function<void(const std::string&)> note)
    : m_player(player),
      m_monitor(monitor),
      m_window(window),
      m_setup(std::move(setup)),
      m_stepper(player, monitor, m_setup.path, Placed(m_setup), m_setup.firstVideo,
                m_setup.seeks.firstVideoMs),
      m_position(m_stepper.Records()),
      m_note(std::move(note)),
      m_volume(m_setup.volume),
      m_speed(m_setup.speed) {
    // Frames already counted mean that the record before `next` is on the screen, so `next` must
    // then be at least 1. With none counted, no frame is shown yet.
    const std::size_t next = m_setup.next;
    m_position.Restart(next, m_setup.counted,
                       m_setup.counted > 0 ? std::optional<std::size_t>(next - 1) : std::nullopt);
    m_stepper.Resume(next, m_setup.counted);
    // Throwing from the poll is how an interrupt breaks off work inside the stepper.
    m_stepper.SetPoll([] {
        if (InterruptRequested()) {
            throw Interrupted{};
        }
    });
    // Without records there is no last one, and Records() - 1 would wrap around. The range's end
    // sets the pause only here; StepBack and SeekTo set it to the last record.
    if (m_stepper.Records() > 0) {
        m_monitor.PauseAtFrames(
            m_position.CountAt(m_setup.rangeLast.value_or(m_stepper.Records() - 1)));
    }
}

bool WindowControl::Apply(const WindowEvent& event) {
    // Handled before the display time is set, since uncovering the window is no key press and
    // should not bring up the display.
    if (event.input == WindowInput::Uncovered) {
        DrawAgain();
        return true;
    }
    m_displayUntil = std::chrono::steady_clock::now() + kDisplayAfterKey;
    switch (event.input) {
        case WindowInput::Uncovered:
            break;
        case WindowInput::TogglePause:
            TogglePause();
            break;
        case WindowInput::Step:
            Step();
            break;
        case WindowInput::StepBack:
            StepBack();
            break;
        case WindowInput::Slower:
            ChangeSpeed(-1);
            break;
        case WindowInput::Faster:
            ChangeSpeed(1);
            break;
        case WindowInput::PreviousSection:
            JumpSection(-1);
            break;
        case WindowInput::NextSection:
            JumpSection(1);
            break;
        case WindowInput::Fullscreen:
            m_window.ToggleFullscreen();
            break;
        case WindowInput::ToggleDisplay:
            m_displayOn = !m_displayOn;
            // The clock's epoch lies in the past, so switching the display off hides it at the
            // next update instead of 1.5 seconds later.
            m_displayUntil = {};
            break;
        case WindowInput::Snapshot:
            Snapshot();
            break;
        case WindowInput::SeekToClick:
            // A click at 0.25 of a span of 3600 seconds seeks to 900,000 ms after the span's
            // start.
            SeekToMs(m_setup.span.start * 1000 +
                         std::llround(event.at * static_cast<double>(m_setup.span.Length()) * 1000),
                     false);
            break;
        case WindowInput::Back10s:
            SeekBy(-10);
            break;
        case WindowInput::Forward10s:
            SeekBy(10);
            break;
        case WindowInput::Back1min:
            SeekBy(-60);
            break;
        case WindowInput::Forward1min:
            SeekBy(60);
            break;
        case WindowInput::VolumeDown:
            ChangeVolume(-kVolumeStep);
            break;
        case WindowInput::VolumeUp:
            ChangeVolume(kVolumeStep);
            break;
        case WindowInput::ToggleMute:
            ToggleMute();
            break;
        case WindowInput::Quit:
            return false;
    }
    return true;
}

std::optional<std::size_t> WindowControl::Shown() const {
    // The count is read anew on each call, so two calls may differ while playing. Methods that
    // need the frame and the count to agree read the count once and ask m_position themselves.
    return m_position.Shown(m_monitor.State().frames);
}

bool WindowControl::AtEnd() const {
    const auto shown = Shown();
    return shown && *shown + 1 == m_stepper.Records();
}

bool WindowControl::AtRangeEnd() const {
    const auto shown = Shown();
    return shown && m_setup.rangeLast && *shown == *m_setup.rangeLast;
}

std::string WindowControl::FrameText(std::size_t index) const {
    const RecordInfo& r = m_stepper.Record(index);
    return "frame " + std::to_string(index + 1) + " at " + FormatLocalTimeMs(r.timeSec, r.timeMs);
}

void WindowControl::TogglePause() {
    // Drops a single step still being waited for, so Follow does not report it after playback has
    // changed.
    m_stepFrom.reset();
    if (m_paused) {
        if (AtEnd()) {
            m_note("at the end of the recording: q quits");
            return;
        }
        m_player.Play();
        m_paused = false;
        m_note("playing");
        return;
    }
    m_player.Pause();
    m_paused = true;
    const auto shown = Shown();
    m_note(shown ? "paused at " +
                       FormatLocalTimeMs(m_stepper.Record(*shown).timeSec,
                                         m_stepper.Record(*shown).timeMs) +
                       ", frame " + std::to_string(*shown + 1)
                 : std::string("paused"));
}

void WindowControl::Step() {
    if (AtEnd()) {
        m_paused = true;
        m_note("at the end of the recording: q quits");
        return;
    }
    // As in ffplay, a single frame leaves playback paused.
    m_paused = true;
    // Taken before the frame is asked for: Follow reports the step once the count exceeds this
    // value, and a later reading could already include the new frame.
    m_stepFrom = m_monitor.State().frames;
    m_player.PlayOneFrame();
}

void WindowControl::StepBack() {
    if (!m_paused) {
        m_player.Pause();
        m_paused = true;
    }
    m_stepFrom.reset();
    const long long counted = m_monitor.State().frames;
    const auto shown = m_position.Shown(counted);
    std::optional<std::size_t> target;
    // Searches backwards for the nearest record that carries video. With record 7 shown it tries
    // 6, 5 and on down to 0; with record 0 or nothing shown the body does not run and the target
    // stays empty.
    for (std::size_t i = shown.value_or(0); shown && i-- > 0;) {
        if (m_stepper.Record(i).videoLength > 0) {
            target = i;
            break;
        }
    }
    if (!target) {
        m_note("no frame before this one");
        return;
    }
    // Tells the stepper where playback stands, which is the record after the one shown, before it
    // is asked for an earlier frame.
    m_stepper.Resume(*shown + 1, counted);
    std::optional<std::string> failure;
    try {
        m_stepper.Show(*target);
    } catch (const PictureError& e) {
        failure = e.what();
    }
    // Where the frames handed over got to, whether they reached the target or not.
    const std::size_t next = m_stepper.Next();
    // The count is read again because showing the target can have added frames. This also runs
    // after a failure, so the position matches what the stepper handed over.
    m_position.Restart(next, m_monitor.State().frames,
                       next > 0 ? std::optional<std::size_t>(next - 1) : std::nullopt);
    m_monitor.PauseAtFrames(m_position.CountAt(m_stepper.Records() - 1));
    m_note(failure ? *failure : "one frame back: " + FrameText(*target));
}

void WindowControl::Follow() {
    const PlaybackState state = m_monitor.State();
    const auto shown = m_position.Shown(state.frames);
    // With record 3000 shown, the records before 1976 may go.
    if (shown && *shown > kKeptBehind) m_stepper.Trim(*shown - kKeptBehind);
    // Reports a step once, when the count has moved past the value Step saved.
    if (m_stepFrom && state.frames > *m_stepFrom && shown) {
        m_stepFrom.reset();
        m_note("one frame: " + FrameText(*shown));
    }
    // m_endTold limits the message to one per arrival at the end; stepping or seeking away sets it
    // up again for the next time.
    if (AtEnd() && !m_endTold) {
        m_endTold = true;
        m_paused = true;
        if (!m_setup.autoExit) {
            m_note("end of the recording: the last frame stays until q");
        }
    } else if (!AtEnd()) {
        m_endTold = false;
    }
}

void WindowControl::PausedAtEnd() {
    // Does nothing when already paused, so repeated calls neither pause again nor repeat the line.
    if (!m_paused) {
        m_player.Pause();
        m_paused = true;
        m_note("end of the range: paused, q quits");
    }
}

void WindowControl::ChangeSpeed(int change) {
    // The maximum speed counts as one step above the fastest factor, so one step slower from it is
    // 5 - 1 = 4, which is 16 times.
    const int from = m_speed == kFastestSpeed ? kFastestSpeedStep + 1 : m_speed;
    const int speed = std::clamp(from + change, kSlowestSpeedStep, kFastestSpeedStep);
    // At step -4, slower gives -5, is clamped back to -4 and ends here with a message, without a
    // call to the player.
    if (speed == m_speed) {
        m_note("speed " + SpeedText(m_speed) + " is the " + (change < 0 ? "slowest" : "fastest"));
        return;
    }
    if (m_player.SetSpeed(speed) != PLAY_OK) {
        m_note("the player refused the speed " + SpeedText(speed));
        return;
    }
    // Stored only after the player accepted it, so the display shows the speed in effect.
    m_speed = speed;
    m_note("speed " + SpeedText(m_speed));
}

void WindowControl::SeekBy(long seconds) {
    const auto shown = Shown();
    // Before the first picture, the jump is measured from the start of the video.
    const long long fromMs = shown ? m_stepper.Record(*shown).TimeMs() : m_setup.seeks.firstVideoMs;
    SeekToMs(fromMs + seconds * 1000LL, false);
}

void WindowControl::SeekToMs(long long unixMs, bool roundUp) {
    const long long elapsed = unixMs - m_setup.seeks.firstVideoMs;
    // The player seeks in whole seconds from the first video frame. 12,480 ms becomes second 12,
    // or 13 when rounding up, which JumpSection uses so that the second asked for is not before
    // the section's start. The clamp takes targets before the video to 0 and late ones to the last
    // key second.
    const long long seconds = roundUp ? (elapsed + 999) / 1000 : elapsed / 1000;
    SeekTo(static_cast<long>(std::clamp<long long>(seconds, 0, m_setup.seeks.lastKeySecond)));
}

void WindowControl::SeekTo(long seconds) {
    const bool playing = !m_paused;
    // Playback is paused before the count is read, as the new position is tied to that count. The
    // end of the method resumes it, also when the seek failed.
    if (playing) {
        m_player.Pause();
    }
    m_stepFrom.reset();
    const long long counted = m_monitor.State().frames;
    const auto shown = m_position.Shown(counted);
    const std::size_t landing = m_stepper.SeekLanding(seconds);
    // Checked before the player is moved. In both failure branches the position, the stepper and
    // the pause count keep their old values.
    if (landing >= m_stepper.Records()) {
        m_note("no key frame to seek to after " + PositionMs(seconds * 1000LL));
    } else if (!m_player.Seek(seconds)) {
        m_note("cannot seek to " + PositionMs(seconds * 1000LL));
    } else {
        // The old picture is passed as the one shown, since nothing from the landing place has
        // been drawn yet.
        m_position.Restart(landing, counted, shown);
        m_stepper.Resume(landing, counted);
        m_monitor.PauseAtFrames(m_position.CountAt(m_stepper.Records() - 1));
        const RecordInfo& r = m_stepper.Record(landing);
        m_note("seek to " + PositionMs(r.TimeMs() - m_setup.span.start * 1000) + ", " +
               FrameText(landing));
    }
    if (playing) {
        m_player.Play();
    } else {
        // A paused player shows the picture it seeked to; the seek's line
        // already names it.
        m_player.PlayOneFrame();
    }
}

void WindowControl::JumpSection(int direction) {
    const auto shown = Shown();
    const long long now = shown ? m_stepper.Record(*shown).timeSec : m_setup.span.start;
    const int current = SectionAt(m_setup.sections, now);
    // Inside a section its start is the reference, not the current time. With sections starting at
    // 100, 200 and 300 and the time at 250, back goes to 100 instead of 200, and forward to 300.
    // Between sections the time itself is used.
    long long reference = now;
    for (const SectionSpan& s : m_setup.sections) {
        if (s.number == current) {
            reference = s.start;
        }
    }
    // Keeps the usable section whose start is nearest in the wanted direction, so the list need
    // not be sorted.
    const SectionSpan* best = nullptr;
    for (const SectionSpan& s : m_setup.sections) {
        const bool ahead = direction > 0 ? s.start > reference : s.start < reference;
        const bool closer =
            best == nullptr || (direction > 0 ? s.start < best->start : s.start > best->start);
        if (IsUsable(s) && ahead && closer) {
            best = &s;
        }
    }
    if (best == nullptr) {
        m_note(direction > 0 ? "no section after this one" : "no section before this one");
        return;
    }
    m_note("section " + std::to_string(best->number));
    SeekToMs(best->start * 1000, true);
}

void WindowControl::ChangeVolume(long change) {
    // At 100, louder stays at 100 and is still sent and reported.
    const long volume = std::clamp(m_volume + change, 0L, kMaxVolume);
    if (m_player.SetAudioVolume(volume) == PLAY_OK) {
        m_volume = volume;
        m_note("volume " + std::to_string(m_volume));
    } else {
        m_note("the decoder library refused the volume " + std::to_string(volume));
    }
}

void WindowControl::ToggleMute() {
    // The argument is the state wanted: 1 switches the sound on when it is muted now. m_muted
    // flips only if the library agrees.
    if (m_player.SetAudio(m_muted ? 1 : 0) == PLAY_OK) {
        m_muted = !m_muted;
        m_note(m_muted ? "sound off" : "sound on");
    } else {
        m_note("the decoder library refused to switch the sound");
    }
}

void WindowControl::Snapshot() {
    const auto shown = Shown();
    if (!shown) {
        m_note("no picture to write yet");
        return;
    }
    // Beside the recording, named by the frame's time; never over a file.
    const std::filesystem::path recording(m_setup.path);
    const std::string stem = (recording.parent_path() / recording.stem()).string() + "-" +
                             FileNameTime(m_stepper.Record(*shown));
    std::string path = stem + ".bmp";
    std::error_code error;
    // Taken names get "-2", "-3" and so on before ".bmp". If the check itself fails, exists()
    // returns false through the error code, the loop ends and that name is used.
    for (int n = 2; std::filesystem::exists(path, error); ++n) {
        path = stem + "-" + std::to_string(n) + ".bmp";
    }
    if (m_player.CaptureBitmap(path.data()) != PLAY_OK) {
        m_note("the decoder library could not write the snapshot " + path);
        return;
    }
    m_note("snapshot of frame " + std::to_string(*shown + 1) + " written to " + path);
}

std::string WindowControl::Title(const std::string& name) const {
    const auto shown = Shown();
    std::string title = name;
    if (shown) {
        const RecordInfo& r = m_stepper.Record(*shown);
        // Position and length both refer to the recording's span, while seeks count from the first
        // video frame.
        title += "  " + FormatLocalTimeMs(r.timeSec, r.timeMs) + "  " +
                 PositionMs(r.TimeMs() - m_setup.span.start * 1000) + " / " +
                 FormatPosition(m_setup.span.Length());
    }
    return m_paused ? title + "  (paused)" : title;
}

void WindowControl::DrawAgain() {
    // The decoder library draws only new pictures; taking the zoom off
    // (there is none) draws the last one again, where a paused window
    // would otherwise stay black.
    m_player.SetDigitalZoom(0, 0, 0, 0);
}

std::string WindowControl::DisplayText() const {
    const auto shown = Shown();
    std::string text;
    if (shown) {
        const RecordInfo& r = m_stepper.Record(*shown);
        text = FormatLocalTimeMs(r.timeSec, r.timeMs) + "  frame " + std::to_string(*shown + 1) +
               " / " + std::to_string(m_stepper.Records());
        const int section = SectionAt(m_setup.sections, r.timeSec);
        text += section > 0 ? "  section " + std::to_string(section) : "  no section";
    } else {
        text = "no frame yet";
    }
    text += "  speed " + SpeedText(m_speed);
    if (m_paused) {
        text += "  paused";
    }
    if (m_muted) {
        text += "  muted";
    }
    return text;
}

void WindowControl::UpdateDisplay() {
    // The display goes when it is switched off and the time after the last key has run out.
    // HideOverlay returns true only if it was showing, so the picture is not redrawn on every
    // call.
    if (!m_displayOn && std::chrono::steady_clock::now() >= m_displayUntil) {
        if (m_window.HideOverlay()) {
            DrawAgain();
        }
        return;
    }
    const auto shown = Shown();
    // A time of -1 stands for no frame shown yet.
    m_window.ShowOverlay({DisplayText(), m_setup.span, m_setup.sections,
                          shown ? m_stepper.Record(*shown).TimeMs() : -1});
}

}  // namespace localplayer

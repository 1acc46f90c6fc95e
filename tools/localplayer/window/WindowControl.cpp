#include "WindowControl.h"

#include <algorithm>
#include <utility>

#include "TimeText.h"

namespace lpcli {
namespace {

constexpr long kVolumeStep = 10;
constexpr long kMaxVolume = 100;

}  // namespace

WindowControl::WindowControl(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                             SeekRange range, long volume,
                             std::function<void(const std::string&)> note)
    : m_player(player),
      m_monitor(monitor),
      m_range(range),
      m_volume(volume),
      m_note(std::move(note)) {}

bool WindowControl::Apply(WindowInput input) {
    switch (input) {
        case WindowInput::TogglePause:
            TogglePause();
            break;
        case WindowInput::Step:
            Step();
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

void WindowControl::TogglePause() {
    m_stepFrom.reset();
    if (m_paused) {
        m_player.Play();
        m_paused = false;
        m_note("playing");
        return;
    }
    m_player.Pause();
    m_paused = true;
    const PlaybackState state = m_monitor.State();
    m_note("paused at " + FormatLocalTime(state.second) + ", frame " +
           std::to_string(state.frames));
}

void WindowControl::Step() {
    // As in ffplay, a single frame leaves playback paused.
    m_paused = true;
    m_stepFrom = m_monitor.State().frames;
    m_player.PlayOneFrame();
}

void WindowControl::Follow() {
    const PlaybackState state = m_monitor.State();
    if (m_stepFrom && state.frames > *m_stepFrom) {
        m_stepFrom.reset();
        m_note("one frame: frame " + std::to_string(state.frames) + " at " +
               FormatLocalTime(state.second));
    }
}

long WindowControl::Position() const {
    const PlaybackState state = m_monitor.State();
    if (m_seekTarget && state.frames == m_framesAtSeek) {
        return *m_seekTarget;
    }
    if (state.second < 0) {
        return 0;
    }
    return static_cast<long>(std::max(0LL, (state.second * 1000 - m_range.firstVideoMs) / 1000));
}

void WindowControl::SeekBy(long seconds) {
    const long from = Position();
    const long target = std::clamp(from + seconds, 0L, m_range.lastKeySecond);
    // Near the end a seek forward would go back to the last key frame.
    if (seconds > 0 && target <= from) {
        m_note("no key frame after " + FormatPosition(from) + " to seek to");
        return;
    }
    if (!m_player.Seek(target)) {
        m_note("cannot seek to " + FormatPosition(target));
        return;
    }
    m_seekTarget = target;
    m_framesAtSeek = m_monitor.State().frames;
    m_note("seek to " + FormatPosition(target));
    // A paused player shows the picture it seeked to.
    if (m_paused) {
        m_stepFrom = m_framesAtSeek;
        m_player.PlayOneFrame();
    }
}

void WindowControl::ChangeVolume(long change) {
    const long volume = std::clamp(m_volume + change, 0L, kMaxVolume);
    if (m_player.SetAudioVolume(volume) == PLAY_OK) {
        m_volume = volume;
        m_note("volume " + std::to_string(m_volume));
    } else {
        m_note("the decoder library refused the volume " + std::to_string(volume));
    }
}

void WindowControl::ToggleMute() {
    if (m_player.SetAudio(m_muted ? 1 : 0) == PLAY_OK) {
        m_muted = !m_muted;
        m_note(m_muted ? "sound off" : "sound on");
    } else {
        m_note("the decoder library refused to switch the sound");
    }
}

std::string WindowControl::Title(const std::string& name, const TimeSpan& span) const {
    const PlaybackState state = m_monitor.State();
    std::string title = name;
    if (state.second >= 0) {
        title += "  " + FormatLocalTime(state.second) + "  " +
                 FormatPosition(state.second - span.start) + " / " + FormatPosition(span.Length());
    }
    return m_paused ? title + "  (paused)" : title;
}

}  // namespace lpcli

// What the keys of the player's window do: pause and resume, single frames,
// seeks from the position the process callback reports, volume and mute,
// quit. Runs on the main thread. Each change is told in one line through
// `note`.
#ifndef LOCALPLAYER_CLI_WINDOW_CONTROL_H
#define LOCALPLAYER_CLI_WINDOW_CONTROL_H

#include <functional>
#include <optional>
#include <string>

#include "LocalPlayerInterface.h"
#include "PlaybackMonitor.h"
#include "PlayerWindow.h"
#include "Sections.h"

namespace lpcli {

// Where seeks may go, in whole seconds from the first video frame.
struct SeekRange {
    long long firstVideoMs = 0;
    long lastKeySecond = 0;  // the last second a seek finds a key frame at
};

class WindowControl {
public:
    WindowControl(LocalPlayerInterface& player, PlaybackMonitor& monitor, SeekRange range,
                  long volume, std::function<void(const std::string&)> note);

    // False for Quit.
    bool Apply(WindowInput input);
    // Tells where a single frame landed once the player reports it.
    void Follow();
    bool Paused() const { return m_paused; }
    // "sample.qrd  2024-01-15 08:00:12  0:12 / 1:15", " (paused)" behind.
    std::string Title(const std::string& name, const TimeSpan& span) const;

private:
    void TogglePause();
    void Step();
    void SeekBy(long seconds);
    void ChangeVolume(long change);
    void ToggleMute();
    // Whole seconds from the first video frame of the frame shown last, or
    // where the last seek went until a frame follows it.
    long Position() const;

    LocalPlayerInterface& m_player;
    PlaybackMonitor& m_monitor;
    SeekRange m_range;
    long m_volume;
    std::function<void(const std::string&)> m_note;
    bool m_paused = false;
    bool m_muted = false;
    std::optional<long long> m_stepFrom;  // frames played before a single frame
    std::optional<long> m_seekTarget;
    long long m_framesAtSeek = 0;
};

}  // namespace lpcli

#endif

// What the keys and clicks of the player's window do: pause and resume,
// single frames forward and back, seeks, sections, speed, volume and mute,
// fullscreen, snapshots, the on-screen display, quit. Runs on the main
// thread. It knows the frame record shown from the frames the player
// reports, counted from where it last put the player. Each change is told
// in one line through `note`.
#ifndef TOOLS_LOCALPLAYER_WINDOW_WINDOW_CONTROL_H
#define TOOLS_LOCALPLAYER_WINDOW_WINDOW_CONTROL_H

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FrameStepper.h"
#include "LocalPlayerInterface.h"
#include "PlaybackMonitor.h"
#include "PlaybackPosition.h"
#include "PlayerWindow.h"
#include "Sections.h"

namespace localplayer {

// Where seeks may go, in whole seconds from the first video frame.
struct SeekRange {
    long long firstVideoMs = 0;
    long lastKeySecond = 0;  // the last second a seek finds a key frame at
};

struct WindowSetup {
    std::string path;
    // The run's records, none read yet, and where windows of them are read
    // from; the first with enough video is number `firstVideo`.
    RecordWindows records;
    std::vector<RecordWindows::Place> places;
    std::size_t firstVideo = 0;
    std::vector<SectionSpan> sections;
    TimeSpan span;
    SeekRange seeks;
    // Where playback was put before the window takes it: the record the
    // player hands over next, with the frames counted until then.
    std::size_t next = 0;
    long long counted = 0;
    std::optional<std::size_t> rangeLast;  // the range's last record, where playback pauses
    long volume = 100;
    int speed = 0;          // the library's step
    bool autoExit = false;  // playback ends at the end instead of staying on the last frame
};

class WindowControl {
public:
    WindowControl(LocalPlayerInterface& player, PlaybackMonitor& monitor, PlayerWindow& window,
                  WindowSetup setup, std::function<void(const std::string&)> note);

    // False for Quit.
    bool Apply(const WindowEvent& event);
    // Tells where a single frame landed once the player reports it, and
    // that the end is reached.
    void Follow();
    // Playback paused at the end of the range: stays there until a key.
    void PausedAtEnd();
    bool Paused() const { return m_paused; }
    // The frame shown is the recording's last.
    bool AtEnd() const;
    // The frame shown is the range's last.
    bool AtRangeEnd() const;
    // The record shown once the monitor has counted `counted` frames.
    std::optional<std::size_t> ShownAt(long long counted) const {
        return m_position.Shown(counted);
    }
    const RecordInfo& Record(std::size_t index) const { return m_stepper.Record(index); }
    // "sample.qrd  2024-01-15 08:00:12.480  0:12.480 / 1:15", " (paused)" behind.
    std::string Title(const std::string& name) const;
    // Shows the on-screen display while it is on or for a while after a key.
    void UpdateDisplay();

private:
    std::optional<std::size_t> Shown() const;
    void TogglePause();
    void Step();
    void StepBack();
    void ChangeSpeed(int change);
    void SeekBy(long seconds);
    void SeekToMs(long long unixMs, bool roundUp);
    void SeekTo(long seconds);
    void JumpSection(int direction);
    void ChangeVolume(long change);
    void ToggleMute();
    void Snapshot();
    void DrawAgain();
    std::string FrameText(std::size_t index) const;
    std::string DisplayText() const;

    LocalPlayerInterface& m_player;
    PlaybackMonitor& m_monitor;
    PlayerWindow& m_window;
    WindowSetup m_setup;
    FrameStepper m_stepper;
    PlaybackPosition m_position;
    std::function<void(const std::string&)> m_note;
    long m_volume;
    int m_speed;
    bool m_paused = false;
    bool m_muted = false;
    bool m_displayOn = false;
    bool m_endTold = false;
    std::chrono::steady_clock::time_point m_displayUntil{};
    std::optional<long long> m_stepFrom;  // frames counted before a single frame
};

}  // namespace localplayer

#endif

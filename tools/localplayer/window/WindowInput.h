// What a key or a click in the player's window asks for, on every platform.
#ifndef TOOLS_LOCALPLAYER_WINDOW_WINDOW_INPUT_H
#define TOOLS_LOCALPLAYER_WINDOW_WINDOW_INPUT_H

namespace localplayer {

enum class WindowInput {
    TogglePause,      // space, p
    Step,             // s, .
    StepBack,         // ,
    Slower,           // [
    Faster,           // ]
    PreviousSection,  // Page Up
    NextSection,      // Page Down
    Fullscreen,       // f
    ToggleDisplay,    // o
    Snapshot,         // S
    SeekToClick,      // a click on the timeline bar
    Uncovered,        // the picture must be drawn again: resized, exposed
    Back10s,          // left
    Forward10s,       // right
    Back1min,         // down
    Forward1min,      // up
    VolumeDown,       // 9, /
    VolumeUp,         // 0, *
    ToggleMute,       // m
    Quit,             // q, Escape, closing the window
};

struct WindowEvent {
    WindowInput input;
    double at = 0;  // SeekToClick: where along the bar, 0 to 1
};

}  // namespace localplayer

#endif

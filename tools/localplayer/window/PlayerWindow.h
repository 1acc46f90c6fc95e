// The window `play` shows the recording in: an X11 window of its own on
// the display of $DISPLAY, whose id the decoder library draws into, and the
// keys of ffplay read from it. Lives on the main thread; the decoder library
// talks to the display over its own connection.
#ifndef LOCALPLAYER_CLI_PLAYER_WINDOW_H
#define LOCALPLAYER_CLI_PLAYER_WINDOW_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "LocalPlayerInterface.h"

namespace lpcli {

enum class WindowInput {
    TogglePause,  // space, p
    Step,         // s
    Back10s,      // left
    Forward10s,   // right
    Back1min,     // down
    Forward1min,  // up
    VolumeDown,   // 9
    VolumeUp,     // 0
    ToggleMute,   // m
    Quit,         // q, Escape, closing the window
};

class PlayerWindow {
public:
    // Nothing when $DISPLAY is unset or does not open; `why` then says which.
    static std::unique_ptr<PlayerWindow> Open(int pictureWidth, int pictureHeight,
                                              std::string& why);
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // The window id as the decoder library takes it.
    HWND Handle() const;
    void SetTitle(const std::string& title);
    // Waits at most `timeout` for input and returns what came, in order.
    std::vector<WindowInput> WaitForInput(std::chrono::milliseconds timeout);

private:
    struct Connection;
    explicit PlayerWindow(std::unique_ptr<Connection> connection);
    void ReadEvents(std::vector<WindowInput>& inputs);

    std::unique_ptr<Connection> m_x;
};

}  // namespace lpcli

#endif

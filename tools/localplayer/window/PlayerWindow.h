// The window `play` shows the recording in, whose handle the decoder library
// draws into, and the keys of ffplay read from it: on Linux an X11 window of
// its own on the display of $DISPLAY (PlayerWindow.cpp), on Windows a Win32
// window whose messages the main thread pumps (PlayerWindowWin32.cpp). Lives
// on the main thread; the decoder library draws from its own.
#ifndef TOOLS_LOCALPLAYER_WINDOW_PLAYER_WINDOW_H
#define TOOLS_LOCALPLAYER_WINDOW_PLAYER_WINDOW_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "LocalPlayerInterface.h"
#include "Overlay.h"
#include "WindowInput.h"

#if !defined(_WIN32)
union _XEvent;
#endif

namespace localplayer {

class PlayerWindow {
public:
    // Nothing when $DISPLAY is unset or does not open, or no window is made;
    // `why` then says which.
    static std::unique_ptr<PlayerWindow> Open(int pictureWidth, int pictureHeight,
                                              std::string& why);
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // The window id as the decoder library takes it.
    HWND Handle() const;
    void SetTitle(const std::string& title);
    // Waits at most `timeout` for input and returns what came, in order.
    std::vector<WindowEvent> WaitForInput(std::chrono::milliseconds timeout);
    void ShowOverlay(const Overlay& overlay);
    // True when it was shown: the picture under it needs drawing again.
    bool HideOverlay();
    // Through the window manager where there is one, else by covering the
    // screen; again back to the size before.
    void ToggleFullscreen();

private:
    struct Connection;
    explicit PlayerWindow(std::unique_ptr<Connection> connection);
#if !defined(_WIN32)
    void ReadEvents(std::vector<WindowEvent>& events);
    void ReadEvent(const union _XEvent& event, std::vector<WindowEvent>& events);
    bool ManagerDoesFullscreen() const;
#endif

    std::unique_ptr<Connection> m_x;
};

}  // namespace localplayer

#endif

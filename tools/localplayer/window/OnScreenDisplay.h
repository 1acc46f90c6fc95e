// The player window's on-screen display, as mpv's: a line of text at the
// top left (time, frame, section, speed, pause, mute) and a timeline bar
// along the bottom with the sections, the gaps and where playback is. Both
// are child windows of the player window, drawn over the connection of the
// window's thread; the decoder library's pictures, drawn into the parent,
// leave them alone.
#ifndef TOOLS_LOCALPLAYER_WINDOW_ON_SCREEN_DISPLAY_H
#define TOOLS_LOCALPLAYER_WINDOW_ON_SCREEN_DISPLAY_H

#include <X11/Xlib.h>

#include "Overlay.h"

namespace localplayer {

class OnScreenDisplay {
public:
    static constexpr int kBarHeight = 16;

    OnScreenDisplay(Display* display, Window parent, int width, int height);
    ~OnScreenDisplay();
    OnScreenDisplay(const OnScreenDisplay&) = delete;
    OnScreenDisplay& operator=(const OnScreenDisplay&) = delete;

    void Show(const Overlay& overlay);
    void Hide();
    bool Shown() const { return m_shown; }
    // The parent's new size.
    void Resize(int width, int height);
    // Draws `window` again, as its Expose event asks.
    void Redraw(Window window);
    bool IsBar(Window window) const { return window == m_bar; }

private:
    void DrawText();
    void DrawBar();
    int TextWidth() const;

    Display* m_display;
    int m_width;
    int m_height;
    Window m_text = 0;
    Window m_bar = 0;
    GC m_gc = nullptr;
    XFontStruct* m_font = nullptr;
    Overlay m_overlay;
    bool m_shown = false;
};

}  // namespace localplayer

#endif

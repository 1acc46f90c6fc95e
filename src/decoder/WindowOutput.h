// Draws pictures into an X11 window of the host: scaled to the window's
// current size with the picture's aspect kept and black bars where the shapes
// differ, through shared memory when the server offers it (XShm), by plain
// XPutImage otherwise. It has a display connection of its own ($DISPLAY), so
// it never shares a connection with the host. A lost connection stops the
// drawing, nothing else; the next Attach connects again. Only this stage
// touches the window.
#ifndef LOCALPLAYER_DECODER_WINDOW_OUTPUT_H
#define LOCALPLAYER_DECODER_WINDOW_OUTPUT_H

#include "PictureConverter.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

struct AVFrame;

class WindowOutput {
public:
    WindowOutput() = default;
    ~WindowOutput();
    WindowOutput(const WindowOutput&) = delete;
    WindowOutput& operator=(const WindowOutput&) = delete;

    // False when there is no display or no such window; nothing is drawn then.
    bool Attach(unsigned long windowId);
    bool Attached() const { return m_window != 0; }
    // Shows source, a rectangle of the picture.
    void Show(const AVFrame* picture, const PictureRect& source);

private:
    bool OpenDisplay();
    void CloseDisplay();
    bool MakeImage(int width, int height);
    void FreeImage();
    bool PickLayout();
    void Put();

    Display* m_display = nullptr;
    Window m_window = 0;
    GC m_gc = nullptr;
    Visual* m_visual = nullptr;
    int m_depth = 0;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm{};
    bool m_shmAttached = false;
    bool m_canShm = false;
    PictureConverter::Layout m_layout = PictureConverter::Layout::Bgr0;
    // Where the picture went last time; the bars around it are black.
    int m_lastX = -1, m_lastY = -1, m_lastW = -1, m_lastH = -1;
    PictureConverter m_converter;
};

#endif

// Draws pictures into a Win32 window of the host with GDI: scaled by swscale
// to the window's client size with the picture's aspect kept and black bars
// where the shapes differ, then put 1:1 with SetDIBitsToDevice from the
// thread that sends frames. It needs nothing of the host's message loop; a
// window that the host destroys ends the drawing. Only this stage touches
// the window.
#ifndef LOCALPLAYER_DECODER_GDI_WINDOW_OUTPUT_H
#define LOCALPLAYER_DECODER_GDI_WINDOW_OUTPUT_H

#include "PictureConverter.h"
#include "PictureFit.h"

#include <windows.h>

#include <cstdint>
#include <vector>

struct AVFrame;

class GdiWindowOutput {
public:
    // False when the handle is not a window; nothing is drawn then.
    bool Attach(HWND window);
    bool Attached() const { return m_window != nullptr; }
    // Shows source, a rectangle of the picture.
    void Show(const AVFrame* picture, const PictureRect& source);

private:
    void Resize(int width, int height);
    void Put();

    HWND m_window = nullptr;
    int m_width = 0;
    int m_height = 0;
    // The whole client area, top-down rows of B G R x.
    std::vector<std::uint8_t> m_pixels;
    // The picture as swscale writes it, rows padded: its vector code writes
    // a few pixels past the width it is given, which would stain the bars.
    std::vector<std::uint8_t> m_scaled;
    // Where the picture went last time; the bars around it are black.
    PicturePlace m_last{};
    PictureConverter m_converter;
};

#endif

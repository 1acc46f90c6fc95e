/*
 * Each picture passes through two buffers: swscale writes it into a padded scratch buffer, then
 * its rows are copied into a canvas as large as the client area, which goes to the window
 * unscaled. The client size is read afresh on every show, so the canvas follows the window without
 * any resize notice. The last place is remembered so that the canvas is blackened again only when
 * the picture moves or changes size.
 */
#include "GdiWindowOutput.h"

#include <algorithm>
#include <cstring>

namespace {

// Wider than swscale ever writes past a row's end.
constexpr int kRowSlackPixels = 32;

}  // namespace

bool GdiWindowOutput::Attach(HWND window) {
    m_window = nullptr;
    if (IsWindow(window) == FALSE) return false;
    m_window = window;
    // FitPicture gives sides of at least 1, so this empty place differs from any real one and the
    // next picture clears the canvas first.
    m_last = PicturePlace{};
    return true;
}

void GdiWindowOutput::Resize(int width, int height) {
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    m_last = PicturePlace{};
}

void GdiWindowOutput::Show(const AVFrame* picture, const PictureRect& source) {
    if (m_window == nullptr || picture == nullptr) return;
    RECT client{};
    if (IsWindow(m_window) == FALSE || GetClientRect(m_window, &client) == FALSE) {
        // The window is gone: draw nothing more.
        m_window = nullptr;
        return;
    }
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    if (width != m_width || height != m_height) Resize(width, height);
    const PicturePlace place = FitPicture(picture, source, width, height);
    if (place != m_last) {
        std::fill(m_pixels.begin(), m_pixels.end(), std::uint8_t{0});
        m_last = place;
    }
    // For a place 800 pixels wide a scratch row takes (800 + 32) * 4 = 3328 bytes, of which the
    // copy below takes 3200.
    const int scaledStride = (place.width + kRowSlackPixels) * 4;
    m_scaled.resize(static_cast<std::size_t>(scaledStride) * (place.height + 1));
    if (!m_converter.Convert(picture, source, PictureConverter::Layout::Bgr0, place.width,
                             place.height, m_scaled.data(), scaledStride)) {
        // Nothing is put then, so the window keeps what it showed before.
        return;
    }
    const int stride = width * 4;
    for (int row = 0; row < place.height; ++row) {
        std::memcpy(m_pixels.data() + static_cast<std::ptrdiff_t>(place.y + row) * stride +
                        std::ptrdiff_t{place.x} * 4,
                    m_scaled.data() + static_cast<std::ptrdiff_t>(row) * scaledStride,
                    static_cast<std::size_t>(place.width) * 4);
    }
    Put();
}

void GdiWindowOutput::Put() {
    HDC dc = GetDC(m_window);
    if (dc == nullptr) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(m_width), static_cast<DWORD>(m_height), 0, 0, 0,
                      static_cast<UINT>(m_height), m_pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(m_window, dc);
}

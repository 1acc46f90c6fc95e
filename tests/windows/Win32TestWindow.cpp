/*
 * Creates a plain popup window, keeps its messages moving on the test's own thread and copies its
 * client area into an RgbImage. The constructor, Resize and Destroy each end with Pump, so the
 * messages they cause are handled before the test goes on.
 */
#include "Win32TestWindow.h"

#include <cstring>
#include <stdexcept>

namespace {

const char* WindowClass() {
    // The static initializer registers the class once per process, because a second registration
    // under the same name would fail. If it throws, the next call tries again.
    static const char* name = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = "LocalPlayerTestWindow";
        if (RegisterClassA(&windowClass) == 0) throw std::runtime_error("RegisterClass failed");
        return windowClass.lpszClassName;
    }();
    return name;
}

}  // namespace

Win32TestWindow::Win32TestWindow(int width, int height) : m_width(width), m_height(height) {
    m_window = CreateWindowExA(0, WindowClass(), "test", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (m_window == nullptr) throw std::runtime_error("CreateWindow failed");
    Pump();
}

Win32TestWindow::~Win32TestWindow() { Destroy(); }

void Win32TestWindow::Resize(int width, int height) {
    m_width = width;
    m_height = height;
    SetWindowPos(m_window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    Pump();
}

void Win32TestWindow::Destroy() {
    // Makes a second call harmless, so a test may destroy the window early and the destructor
    // still runs.
    if (m_window == nullptr) return;
    DestroyWindow(m_window);
    m_window = nullptr;
    Pump();
}

void Win32TestWindow::Pump() {
    if (m_window != nullptr) UpdateWindow(m_window);
    MSG message;
    // The null filter takes messages for every window of this thread, so Destroy can still pump
    // after clearing m_window.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

test_support::RgbImage Win32TestWindow::Capture() const {
    test_support::RgbImage image(m_width, m_height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    // A negative height makes the bitmap top-down, so row 0 in memory is the top row of the
    // window.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC window = GetDC(m_window);
    HDC memory = CreateCompatibleDC(window);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, m_width, m_height, window, 0, 0, SRCCOPY);
        // GDI may batch drawing calls; the flush completes the BitBlt before the pixels are read
        // directly.
        GdiFlush();
        const auto* pixels = static_cast<const std::uint8_t*>(bits);
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                // Rows of 32-bit pixels need no padding, so at width 400 pixel (3, 2) starts at
                // byte (2 * 400 + 3) * 4 = 3212. The bytes lie blue, green, red, hence the
                // reversed order below.
                const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * m_width + x) * 4;
                image.Set(x, y, {p[2], p[1], p[0]});
            }
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(m_window, window);
    return image;
}

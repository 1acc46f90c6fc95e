// A real Win32 window of the test program (under Wine, an X window on the
// test's X server) whose client area is read back pixel by pixel, as a
// person would see it.
#ifndef TESTS_WINDOWS_WIN32_TEST_WINDOW_H
#define TESTS_WINDOWS_WIN32_TEST_WINDOW_H

#include "RgbImage.h"

#include <windows.h>

class Win32TestWindow {
public:
    // A borderless window: its client area is width x height, black.
    Win32TestWindow(int width, int height);
    ~Win32TestWindow();
    Win32TestWindow(const Win32TestWindow&) = delete;
    Win32TestWindow& operator=(const Win32TestWindow&) = delete;

    HWND Handle() const { return m_window; }
    void Resize(int width, int height);
    void Destroy();
    // Handles the messages waiting, painting among them.
    void Pump();
    // The client area as it is on the screen.
    test_support::RgbImage Capture() const;

private:
    HWND m_window = nullptr;
    int m_width;
    int m_height;
};

#endif

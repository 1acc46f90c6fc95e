// A real top-level X11 window on the test's X server ($DISPLAY), mapped and
// black, whose pixels a test reads back as they are on the screen.
#ifndef TESTS_SUPPORT_TEST_WINDOW_H
#define TESTS_SUPPORT_TEST_WINDOW_H

#include "RgbImage.h"

// Xlib's macros (None, Bool, Status) would clash with test code; its types
// stay out of this header.
struct _XDisplay;

namespace test_support {

class TestWindow {
public:
    // At (x, y) on the screen; windows that overlap hide each other's pixels.
    // Throws std::runtime_error when there is no display.
    TestWindow(int width, int height, int x = 0, int y = 0);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // The window id, as hosts pass it to the player (cast to HWND).
    unsigned long Id() const { return m_window; }
    // Returns once the server has the new size.
    void Resize(int width, int height);
    // The window's pixels now (XGetImage).
    RgbImage Read() const;

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
};

}  // namespace test_support

#endif

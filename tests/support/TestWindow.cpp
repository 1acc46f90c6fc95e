/*
 * Opens a black window on the X server, waits until it is mapped, and turns its pixels into an
 * RgbImage. The constructor, Resize and Read share one display connection, and each waits for an
 * answer from the server, so a later step finds the earlier one done. Channel scales the colours
 * to 8 bits.
 */
#include "TestWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace test_support {

namespace {

// A channel of a true-colour pixel, of however many bits, as 8 bits: the
// high bits repeated into the low ones, as a screen shows 5 or 6 bits.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    // The loop below looks for the lowest set bit, which an empty mask does not have.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = (1UL << bits) - 1;
    // Scales with rounding, so the full value becomes 255: mask 0xF800 gives shift 11, 5 bits and
    // top 31, and the value 16 becomes (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace

TestWindow::TestWindow(int width, int height, int x, int y) {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) throw std::runtime_error("no X display");
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), x, y,
                                   static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                   BlackPixel(m_display, screen), BlackPixel(m_display, screen));
    // Selected before mapping; otherwise MapNotify would not be reported and the loop below would
    // block for ever.
    XSelectInput(m_display, m_window, StructureNotifyMask);
    XMapWindow(m_display, m_window);
    XEvent event{};
    do {
        XNextEvent(m_display, &event);
    } while (event.type != MapNotify);
    XSync(m_display, False);
}

TestWindow::~TestWindow() {
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

void TestWindow::Resize(int width, int height) {
    XResizeWindow(m_display, m_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(m_display, False);
}

RgbImage TestWindow::Read() const {
    XWindowAttributes attributes{};
    // The size comes from the server, so the picture follows an earlier Resize.
    XGetWindowAttributes(m_display, m_window, &attributes);
    RgbImage image(attributes.width, attributes.height);
    XImage* pixels = XGetImage(m_display, m_window, 0, 0, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (pixels == nullptr) throw std::runtime_error("XGetImage failed");
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const unsigned long p = XGetPixel(pixels, x, y);
            image.Set(x, y,
                      {Channel(p, pixels->red_mask), Channel(p, pixels->green_mask),
                       Channel(p, pixels->blue_mask)});
        }
    }
    XDestroyImage(pixels);
    return image;
}

}  // namespace test_support

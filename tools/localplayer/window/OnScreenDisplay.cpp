/*
 * Draws the text line and the timeline bar into two child windows that share one graphics context.
 * Show stores the Overlay, places both windows, maps them if hidden and draws them; DrawText and
 * DrawBar work from the stored copy, so Redraw can answer an Expose event without the caller.
 * Resize goes back through Show with that copy. m_shown says whether the windows are mapped.
 */
#include "OnScreenDisplay.h"

#include <algorithm>

namespace localplayer {
namespace {

constexpr int kMargin = 8;
constexpr int kPadding = 4;
// Every X server has this font built in.
constexpr const char* kFontName = "fixed";
constexpr unsigned long kBlack = 0x000000;
constexpr unsigned long kWhite = 0xffffff;
constexpr unsigned long kSectionGrey = 0x808080;
constexpr unsigned long kPlayedBlue = 0x3070c0;
constexpr unsigned long kGapDark = 0x202020;

// X refuses a window of zero size, so a child starts as 1 by 1; Show gives it its real place and
// size before mapping it.
Window MakeChild(Display* display, Window parent) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kBlack;
    attributes.event_mask = ExposureMask | ButtonPressMask;
    return XCreateWindow(display, parent, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixel | CWEventMask, &attributes);
}

// Column of Unix milliseconds `ms` on a bar `width` wide.
int ColumnOf(const TimeSpan& span, long long ms, int width) {
    const long long length = span.Length() * 1000;
    // Milliseconds outside the span land on its nearer end. On a bar 1000 wide over 86400 seconds,
    // 21600 seconds after the start is 21600000 * 1000 / 86400000 = 250. The span must not be
    // empty, or this divides by zero; DrawBar checks that first.
    const long long at = std::clamp(ms - span.start * 1000, 0LL, length);
    return static_cast<int>(at * width / length);
}

// The sections stay as they are while a recording plays.
bool SameDrawing(const Overlay& a, const Overlay& b) {
    return a.text == b.text && a.nowMs == b.nowMs && a.span.start == b.span.start &&
           a.span.end == b.span.end && a.sections.size() == b.sections.size();
}

}  // namespace

OnScreenDisplay::OnScreenDisplay(Display* display, Window parent, int width, int height)
    : m_display(display), m_width(width), m_height(height) {
    m_text = MakeChild(display, parent);
    m_bar = MakeChild(display, parent);
    m_gc = XCreateGC(display, parent, 0, nullptr);
    m_font = XLoadQueryFont(display, kFontName);
    if (m_font != nullptr) {
        XSetFont(display, m_gc, m_font->fid);
    }
}

OnScreenDisplay::~OnScreenDisplay() {
    if (m_font != nullptr) {
        XFreeFont(m_display, m_font);
    }
    XFreeGC(m_display, m_gc);
    XDestroyWindow(m_display, m_text);
    XDestroyWindow(m_display, m_bar);
}

int OnScreenDisplay::TextWidth() const {
    if (m_font == nullptr) {
        return 1;
    }
    return XTextWidth(m_font, m_overlay.text.data(), static_cast<int>(m_overlay.text.size()));
}

void OnScreenDisplay::Show(const Overlay& overlay) {
    if (m_shown && SameDrawing(overlay, m_overlay)) {
        return;
    }
    m_overlay = overlay;
    const int lineHeight = m_font != nullptr ? m_font->ascent + m_font->descent : 1;
    // The text box takes the text plus padding, but stays inside the margins of a narrow window:
    // text 300 wide needs 308, and a window of 200 allows 184.
    const int textW = std::min(TextWidth() + 2 * kPadding, std::max(1, m_width - 2 * kMargin));
    XMoveResizeWindow(m_display, m_text, kMargin, kMargin, static_cast<unsigned>(textW),
                      static_cast<unsigned>(lineHeight + 2 * kPadding));
    XMoveResizeWindow(m_display, m_bar, 0, std::max(0, m_height - kBarHeight),
                      static_cast<unsigned>(std::max(1, m_width)), kBarHeight);
    if (!m_shown) {
        XMapRaised(m_display, m_text);
        XMapRaised(m_display, m_bar);
        m_shown = true;
    }
    DrawText();
    DrawBar();
    XFlush(m_display);
}

void OnScreenDisplay::Hide() {
    if (!m_shown) {
        return;
    }
    XUnmapWindow(m_display, m_text);
    XUnmapWindow(m_display, m_bar);
    XFlush(m_display);
    m_shown = false;
}

void OnScreenDisplay::Resize(int width, int height) {
    if (width == m_width && height == m_height) {
        return;
    }
    m_width = width;
    m_height = height;
    // With m_shown cleared, Show neither returns early for an unchanged overlay nor skips mapping
    // the windows.
    if (m_shown) {
        m_shown = false;  // lays the windows out again
        XUnmapWindow(m_display, m_text);
        XUnmapWindow(m_display, m_bar);
        Show(m_overlay);
    }
}

void OnScreenDisplay::Redraw(Window window) {
    if (!m_shown) {
        return;
    }
    if (window == m_text) {
        DrawText();
    } else if (window == m_bar) {
        DrawBar();
    }
}

void OnScreenDisplay::DrawText() {
    XClearWindow(m_display, m_text);
    if (m_font == nullptr) {
        return;
    }
    XSetForeground(m_display, m_gc, kWhite);
    // XDrawString takes the baseline, not the top, hence the ascent.
    XDrawString(m_display, m_text, m_gc, kPadding, kPadding + m_font->ascent, m_overlay.text.data(),
                static_cast<int>(m_overlay.text.size()));
}

void OnScreenDisplay::DrawBar() {
    const int width = std::max(1, m_width);
    const TimeSpan& span = m_overlay.span;
    XSetForeground(m_display, m_gc, kGapDark);
    XFillRectangle(m_display, m_bar, m_gc, 0, 0, static_cast<unsigned>(width), kBarHeight);
    if (span.Empty()) {
        return;
    }
    const int now = m_overlay.nowMs >= 0 ? ColumnOf(span, m_overlay.nowMs, width) : 0;
    for (const SectionSpan& section : m_overlay.sections) {
        if (!IsUsable(section)) {
            continue;
        }
        const int from = ColumnOf(span, section.start * 1000, width);
        // `end` is the section's last second and belongs to it, so the edge is one second later.
        // At least one column is kept, so that a short section stays visible on a long timeline.
        const int to = std::max(from + 1, ColumnOf(span, (section.end + 1) * 1000, width));
        // Played part in blue, the rest in grey, with a dark line above and below.
        const int split = std::clamp(now, from, to);
        // `split` equals `from` for a section not reached yet, or with no frame shown, and `to`
        // for one already played; the rectangle on that side is then zero wide.
        XSetForeground(m_display, m_gc, kPlayedBlue);
        XFillRectangle(m_display, m_bar, m_gc, from, 2, static_cast<unsigned>(split - from),
                       kBarHeight - 4);
        XSetForeground(m_display, m_gc, kSectionGrey);
        XFillRectangle(m_display, m_bar, m_gc, split, 2, static_cast<unsigned>(to - split),
                       kBarHeight - 4);
    }
    if (m_overlay.nowMs >= 0) {
        XSetForeground(m_display, m_gc, kWhite);
        XFillRectangle(m_display, m_bar, m_gc, std::max(0, now - 1), 0, 2, kBarHeight);
    }
}

}  // namespace localplayer

/*
 * Runs the player's X11 window and turns its events into WindowEvents. Open connects, creates the
 * window and waits for it to be mapped; after that the caller calls WaitForInput, which drains the
 * event queue through ReadEvents and ReadEvent. Keys and clicks become inputs for the caller,
 * while size changes and Expose events of the child windows go to the OnScreenDisplay. The
 * Connection holds the state the methods share, and a window id of 0 in it means that there is no
 * window to use.
 */
#include "PlayerWindow.h"

#include "OnScreenDisplay.h"
#include "WindowKeys.h"

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace localplayer {
namespace {

// A picture larger than this share of the screen gets a smaller window.
constexpr double kLargestScreenShare = 0.9;
// Once this has passed, Open returns the window even if no MapNotify came.
constexpr std::chrono::seconds kMapTimeout{5};

// The named keys here; those that are characters (Latin-1 key symbols are
// their character codes) as on every platform.
std::optional<WindowInput> InputOf(KeySym key) {
    switch (key) {
        case XK_Prior:
            return WindowInput::PreviousSection;
        case XK_Next:
            return WindowInput::NextSection;
        case XK_Left:
            return WindowInput::Back10s;
        case XK_Right:
            return WindowInput::Forward10s;
        case XK_Down:
            return WindowInput::Back1min;
        case XK_Up:
            return WindowInput::Forward1min;
        // The keypad's / and * have key symbols of their own above 0xff, so InputOfCharacter would
        // not get them.
        case XK_KP_Divide:
            return WindowInput::VolumeDown;
        case XK_KP_Multiply:
            return WindowInput::VolumeUp;
        case XK_Escape:
            return WindowInput::Quit;
        default:
            return key < 0x100 ? InputOfCharacter(static_cast<unsigned>(key)) : std::nullopt;
    }
}

// The picture's size, made to fit the screen with its shape kept.
void FitToScreen(Display* display, int& width, int& height) {
    const int screen = DefaultScreen(display);
    // The tighter direction decides for both. A 3840x2160 picture on a 1920x1080 screen gives 0.9
    // * 1920 / 3840 = 0.45, so 1728x972. A picture that fits is left alone, never enlarged.
    const double room = std::min(kLargestScreenShare * DisplayWidth(display, screen) / width,
                                 kLargestScreenShare * DisplayHeight(display, screen) / height);
    if (room < 1.0) {
        width = std::max(1, static_cast<int>(width * room));
        height = std::max(1, static_cast<int>(height * room));
    }
}

// The key as the keyboard's layout and modifiers make it: shift 8 is `*`.
KeySym KeyOf(const XKeyEvent& event) {
    XKeyEvent copy = event;
    KeySym key = NoSymbol;
    char text[8];
    XLookupString(&copy, text, sizeof text, &key, nullptr);
    return key;
}

// A timeout and a poll cut short by a signal both give false; the callers here ignore the result
// and look at the X queue again.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

struct PlayerWindow::Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom deleteWindow = 0;
    Atom netWmName = 0;
    Atom utf8 = 0;
    int width = 0;
    int height = 0;
    // Where the window was before covering the screen by itself.
    std::optional<XRectangle> beforeFullscreen;
    std::unique_ptr<OnScreenDisplay> overlay;
    // The overlay goes first, as its destructor frees its font, context and child windows over
    // this display. A null display or a window of 0 is skipped, so this also cleans up after an
    // Open that could not connect.
    ~Connection() {
        overlay.reset();
        if (display != nullptr) {
            if (window != 0) {
                XDestroyWindow(display, window);
            }
            XCloseDisplay(display);
        }
    }
};

std::unique_ptr<PlayerWindow> PlayerWindow::Open(int pictureWidth, int pictureHeight,
                                                 std::string& why) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        why = "no display ($DISPLAY is not set)";
        return nullptr;
    }
    // The decoder library draws from the player's worker thread.
    XInitThreads();
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(name);
    if (x->display == nullptr) {
        why = std::string("cannot open display ") + name;
        return nullptr;
    }
    int width = pictureWidth;
    int height = pictureHeight;
    FitToScreen(x->display, width, height);
    const int screen = DefaultScreen(x->display);
    x->window = XCreateSimpleWindow(x->display, RootWindow(x->display, screen), 0, 0,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                    BlackPixel(x->display, screen), BlackPixel(x->display, screen));
    // Selected before XMapWindow, or the MapNotify awaited below could be missed.
    // StructureNotifyMask also brings the size changes and the DestroyNotify that ReadEvent
    // handles.
    XSelectInput(x->display, x->window,
                 KeyPressMask | ButtonPressMask | StructureNotifyMask | ExposureMask);
    x->width = width;
    x->height = height;
    x->overlay = std::make_unique<OnScreenDisplay>(x->display, x->window, width, height);
    x->deleteWindow = XInternAtom(x->display, "WM_DELETE_WINDOW", False);
    // Asks the window manager for a ClientMessage when the user closes the window, instead of
    // having the connection cut.
    XSetWMProtocols(x->display, x->window, &x->deleteWindow, 1);
    x->netWmName = XInternAtom(x->display, "_NET_WM_NAME", False);
    x->utf8 = XInternAtom(x->display, "UTF8_STRING", False);
    XClassHint hint{const_cast<char*>("localplayer"), const_cast<char*>("localplayer")};
    XSetClassHint(x->display, x->window, &hint);
    XMapWindow(x->display, x->window);
    XSync(x->display, False);
    // The first picture is drawn only once the window is on the screen.
    const auto deadline = std::chrono::steady_clock::now() + kMapTimeout;
    XEvent event{};
    // Takes only the MapNotify off the queue; an Expose or a resize that came with it stays there
    // for ReadEvents. The short wait lets the deadline be checked in between.
    while (!XCheckTypedWindowEvent(x->display, x->window, MapNotify, &event) &&
           std::chrono::steady_clock::now() < deadline) {
        WaitReadable(ConnectionNumber(x->display), std::chrono::milliseconds(50));
    }
    return std::unique_ptr<PlayerWindow>(new PlayerWindow(std::move(x)));
}

PlayerWindow::PlayerWindow(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}

PlayerWindow::~PlayerWindow() = default;

HWND PlayerWindow::Handle() const {
    // The X window id travels as the handle's value; it does not point to anything.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(m_x->window));
}

void PlayerWindow::SetTitle(const std::string& title) {
    // WM_NAME for older tools, _NET_WM_NAME in UTF-8 for today's.
    XStoreName(m_x->display, m_x->window, title.c_str());
    XChangeProperty(m_x->display, m_x->window, m_x->netWmName, m_x->utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XFlush(m_x->display);
}

std::vector<WindowEvent> PlayerWindow::WaitForInput(std::chrono::milliseconds timeout) {
    std::vector<WindowEvent> inputs;
    // Xlib may already have read events from the socket into its own queue, where poll cannot see
    // them, so the queue is asked before waiting. The result may be empty: at a timeout or when
    // the events meant nothing here.
    if (XPending(m_x->display) == 0) {
        WaitReadable(ConnectionNumber(m_x->display), timeout);
    }
    ReadEvents(inputs);
    return inputs;
}

void PlayerWindow::ReadEvents(std::vector<WindowEvent>& events) {
    while (m_x->window != 0 && XPending(m_x->display) > 0) {
        XEvent event{};
        XNextEvent(m_x->display, &event);
        ReadEvent(event, events);
    }
}

void PlayerWindow::ReadEvent(const XEvent& event, std::vector<WindowEvent>& events) {
    switch (event.type) {
        case KeyPress:
            if (const auto input = InputOf(KeyOf(event.xkey))) {
                events.push_back({*input});
            }
            break;
        case ButtonPress: {
            // The bar along the bottom takes clicks also while it is hidden.
            const bool onBar = m_x->overlay->IsBar(event.xbutton.window) ||
                               (event.xbutton.window == m_x->window &&
                                event.xbutton.y >= m_x->height - OnScreenDisplay::kBarHeight);
            // The bar starts at the window's left edge and is as wide, so x means the same in both
            // windows: 480 of 1920 gives 0.25.
            if (event.xbutton.button == Button1 && onBar && m_x->width > 0) {
                events.push_back(
                    {WindowInput::SeekToClick,
                     std::clamp(static_cast<double>(event.xbutton.x) / m_x->width, 0.0, 1.0)});
            }
            break;
        }
        case Expose:
            if (event.xexpose.window == m_x->window) {
                // `count` is the number of Expose events still to follow, so a series leads to one
                // redraw.
                if (event.xexpose.count == 0) {
                    events.push_back({WindowInput::Uncovered});
                }
            } else {
                m_x->overlay->Redraw(event.xexpose.window);
            }
            break;
        case ConfigureNotify:
            // A ConfigureNotify comes for moves too; only a new size lays out the overlay again.
            if (event.xconfigure.window == m_x->window &&
                (event.xconfigure.width != m_x->width || event.xconfigure.height != m_x->height)) {
                m_x->width = event.xconfigure.width;
                m_x->height = event.xconfigure.height;
                m_x->overlay->Resize(m_x->width, m_x->height);
                events.push_back({WindowInput::Uncovered});
            }
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == m_x->deleteWindow) {
                events.push_back({WindowInput::Quit});
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == m_x->window) {
                // The id is no longer valid, so the Connection's destructor must not destroy it
                // again. It also ends the loop in ReadEvents.
                m_x->window = 0;
                events.push_back({WindowInput::Quit});
            }
            break;
        default:
            break;
    }
}

void PlayerWindow::ShowOverlay(const Overlay& overlay) { m_x->overlay->Show(overlay); }

bool PlayerWindow::HideOverlay() {
    const bool shown = m_x->overlay->Shown();
    m_x->overlay->Hide();
    return shown;
}

bool PlayerWindow::ManagerDoesFullscreen() const {
    Display* d = m_x->display;
    const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
    const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The window manager lists what it supports in this property of the root window. The 4096
    // counts 32-bit units, so up to that many atoms; Xlib hands them over as longs, which is the
    // size of an Atom. Without the property `data` stays null and the answer is false.
    if (XGetWindowProperty(d, DefaultRootWindow(d), supported, 0, 4096, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, fullscreen) != atoms + count;
        XFree(data);
    }
    return found;
}

void PlayerWindow::ToggleFullscreen() {
    Display* d = m_x->display;
    if (ManagerDoesFullscreen()) {
        // _NET_WM_STATE toggle, as every window manager of today reads it.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_x->window;
        event.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] =
            static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
        event.xclient.data.l[3] = 1;
        // Goes to the root window with these masks because that is where a window manager listens;
        // the window meant is named in the event.
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else if (m_x->beforeFullscreen) {
        const XRectangle r = *m_x->beforeFullscreen;
        XMoveResizeWindow(d, m_x->window, r.x, r.y, r.width, r.height);
        m_x->beforeFullscreen.reset();
    } else {
        Window child = 0;
        int x = 0;
        int y = 0;
        // A window manager may have put the window into a frame, so its position is asked for
        // relative to the root window.
        XTranslateCoordinates(d, m_x->window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        m_x->beforeFullscreen = XRectangle{static_cast<short>(x), static_cast<short>(y),
                                           static_cast<unsigned short>(m_x->width),
                                           static_cast<unsigned short>(m_x->height)};
        const int screen = DefaultScreen(d);
        // The stored width and height stay as they are until the ConfigureNotify reaches
        // ReadEvent, which also resizes the overlay.
        XMoveResizeWindow(d, m_x->window, 0, 0, static_cast<unsigned>(DisplayWidth(d, screen)),
                          static_cast<unsigned>(DisplayHeight(d, screen)));
    }
    XFlush(d);
}

}  // namespace localplayer

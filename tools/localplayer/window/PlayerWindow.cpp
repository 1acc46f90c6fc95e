#include "PlayerWindow.h"

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace lpcli {
namespace {

// A picture larger than this share of the screen gets a smaller window.
constexpr double kLargestScreenShare = 0.9;
constexpr std::chrono::seconds kMapTimeout{5};

std::optional<WindowInput> InputOf(KeySym key) {
    switch (key) {
        case XK_space:
        case XK_p:
            return WindowInput::TogglePause;
        case XK_s:
            return WindowInput::Step;
        case XK_Left:
            return WindowInput::Back10s;
        case XK_Right:
            return WindowInput::Forward10s;
        case XK_Down:
            return WindowInput::Back1min;
        case XK_Up:
            return WindowInput::Forward1min;
        case XK_9:
        case XK_KP_Divide:
            return WindowInput::VolumeDown;
        case XK_0:
        case XK_KP_Multiply:
            return WindowInput::VolumeUp;
        case XK_m:
            return WindowInput::ToggleMute;
        case XK_q:
        case XK_Escape:
            return WindowInput::Quit;
        default:
            return std::nullopt;
    }
}

// The picture's size, made to fit the screen with its shape kept.
void FitToScreen(Display* display, int& width, int& height) {
    const int screen = DefaultScreen(display);
    const double room = std::min(kLargestScreenShare * DisplayWidth(display, screen) / width,
                                 kLargestScreenShare * DisplayHeight(display, screen) / height);
    if (room < 1.0) {
        width = std::max(1, static_cast<int>(width * room));
        height = std::max(1, static_cast<int>(height * room));
    }
}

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
    ~Connection() {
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
    XSelectInput(x->display, x->window, KeyPressMask | StructureNotifyMask);
    x->deleteWindow = XInternAtom(x->display, "WM_DELETE_WINDOW", False);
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
    while (!XCheckTypedWindowEvent(x->display, x->window, MapNotify, &event) &&
           std::chrono::steady_clock::now() < deadline) {
        WaitReadable(ConnectionNumber(x->display), std::chrono::milliseconds(50));
    }
    return std::unique_ptr<PlayerWindow>(new PlayerWindow(std::move(x)));
}

PlayerWindow::PlayerWindow(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}

PlayerWindow::~PlayerWindow() = default;

HWND PlayerWindow::Handle() const {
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

std::vector<WindowInput> PlayerWindow::WaitForInput(std::chrono::milliseconds timeout) {
    std::vector<WindowInput> inputs;
    if (XPending(m_x->display) == 0) {
        WaitReadable(ConnectionNumber(m_x->display), timeout);
    }
    ReadEvents(inputs);
    return inputs;
}

void PlayerWindow::ReadEvents(std::vector<WindowInput>& inputs) {
    while (XPending(m_x->display) > 0) {
        XEvent event{};
        XNextEvent(m_x->display, &event);
        if (event.type == KeyPress) {
            if (const auto input = InputOf(XLookupKeysym(&event.xkey, 0))) {
                inputs.push_back(*input);
            }
        } else if (event.type == ClientMessage &&
                   static_cast<Atom>(event.xclient.data.l[0]) == m_x->deleteWindow) {
            inputs.push_back(WindowInput::Quit);
        } else if (event.type == DestroyNotify) {
            m_x->window = 0;
            inputs.push_back(WindowInput::Quit);
        }
    }
}

}  // namespace lpcli

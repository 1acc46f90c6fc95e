#include "XErrorTrap.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

struct DisplayState {
    bool failed = false;
    bool lost = false;
    // What a lost connection had and cannot free.
    std::vector<GC> kept;
};

std::mutex g_mutex;
// Never destroyed: Xlib may call the handlers until the process ends, and the
// lost connections kept here stay reachable.
std::map<Display*, DisplayState>& g_displays = *new std::map<Display*, DisplayState>;
XErrorHandler g_previous = nullptr;
XIOErrorHandler g_previousIo = nullptr;
std::once_flag g_installed;

bool MarkLost(Display* display) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_displays.find(display);
    if (it == g_displays.end()) return false;
    it->second.lost = true;
    return true;
}

int OnError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_displays.find(display);
        if (it != g_displays.end()) {
            it->second.failed = true;
            return 0;
        }
    }
    // Called with the mutex released, so the earlier handler never runs under our lock.
    return g_previous != nullptr ? g_previous(display, event) : 0;
}

// Our own connections are only marked; the host's go on to its handler.
int OnIoError(Display* display) {
    if (MarkLost(display)) return 0;
    return g_previousIo != nullptr ? g_previousIo(display) : 0;
}

// Xlib ends the process after the I/O error handler unless the display has an
// exit handler that returns.
void OnConnectionLost(Display* display, void*) { MarkLost(display); }

}  // namespace

void XErrorTrap::Watch(Display* display) {
    std::call_once(g_installed, [] {
        g_previous = XSetErrorHandler(OnError);
        g_previousIo = XSetIOErrorHandler(OnIoError);
    });
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_displays[display] = DisplayState{};
    }
    XSetIOErrorExitHandler(display, OnConnectionLost, nullptr);
}

// A lost connection cannot be closed: it stays listed, which also keeps its
// memory from being taken for a leak.
void XErrorTrap::Forget(Display* display) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_displays.find(display);
    if (it != g_displays.end() && !it->second.lost) g_displays.erase(it);
}

bool XErrorTrap::SyncOk(Display* display) {
    if (Lost(display)) return false;
    XSync(display, False);
    std::lock_guard<std::mutex> lock(g_mutex);
    DisplayState& state = g_displays[display];
    const bool ok = !state.failed && !state.lost;
    // A failure is reported once, while lost stays set for as long as the display is watched.
    state.failed = false;
    return ok;
}

void XErrorTrap::KeepWithLost(Display* display, GC gc) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_displays.find(display);
    if (it != g_displays.end()) it->second.kept.push_back(gc);
}

bool XErrorTrap::Lost(Display* display) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_displays.find(display);
    return it != g_displays.end() && it->second.lost;
}

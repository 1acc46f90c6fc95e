/*
 * Turns the Win32 messages of one top-level window into the player's input events, and carries out
 * title and fullscreen changes on it. Open creates the window with a pointer to its Connection,
 * which Procedure stores in the window and looks up again for later messages. Connection::Read
 * queues events in `pending`; WaitForInput pumps the thread's messages and hands that queue over.
 * Messages also arrive outside the pump, while calls such as ShowWindow or SetWindowPos run, so
 * `pending` can hold events before a wait begins. Windows delivers messages to the thread that
 * created the window, so Open and WaitForInput belong on the same thread.
 */
#include "PlayerWindow.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "WindowKeys.h"

namespace localplayer {
namespace {

// A picture larger than this share of the screen gets a smaller window.
constexpr double kLargestScreenShare = 0.9;
// Clicks this close to the bottom seek, as on the timeline bar of Linux.
constexpr int kBarHeight = 16;
constexpr const char* kClassName = "localplayer";

// The named keys here; those that are characters come with WM_CHAR.
std::optional<WindowInput> InputOfKey(WPARAM key) {
    // These keys produce no WM_CHAR, so WM_KEYDOWN is the only place to catch them. Nothing is
    // returned for the rest, which TranslateMessage in WaitForInput turns into characters.
    switch (key) {
        case VK_PRIOR:
            return WindowInput::PreviousSection;
        case VK_NEXT:
            return WindowInput::NextSection;
        case VK_LEFT:
            return WindowInput::Back10s;
        case VK_RIGHT:
            return WindowInput::Forward10s;
        case VK_DOWN:
            return WindowInput::Back1min;
        case VK_UP:
            return WindowInput::Forward1min;
        default:
            return std::nullopt;
    }
}

void FitToScreen(int& width, int& height) {
    // The tighter of the two directions decides, so the picture keeps its proportions: 3840x2160
    // on a 1920x1080 screen gives 0.45 both ways and becomes 1728x972. A picture that fits is not
    // enlarged.
    const double room = std::min(kLargestScreenShare * GetSystemMetrics(SM_CXSCREEN) / width,
                                 kLargestScreenShare * GetSystemMetrics(SM_CYSCREEN) / height);
    if (room < 1.0) {
        width = std::max(1, static_cast<int>(width * room));
        height = std::max(1, static_cast<int>(height * room));
    }
}

std::wstring Wide(const std::string& utf8) {
    // The first call only measures the length in UTF-16 units, the second fills the buffer. Empty
    // text, or a failed conversion, measures 0 and yields an empty string.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(0, n)), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    }
    return wide;
}

}  // namespace

// The window keeps this object's address as its user data, so the object must not move while the
// window lives. Moving the unique_ptr that owns it is fine.
struct PlayerWindow::Connection {
    HWND window = nullptr;
    int width = 0;
    int height = 0;
    std::vector<WindowEvent> pending;
    // Where the window was, and its style, before covering the screen.
    std::optional<RECT> beforeFullscreen;
    LONG_PTR styleBefore = 0;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    bool Read(UINT message, WPARAM w, LPARAM l);
    ~Connection() {
        if (window != nullptr) {
            // DestroyWindow sends further messages to Procedure. With the pointer cleared first
            // they go to DefWindowProcA instead of an object being destroyed.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }
};

LRESULT CALLBACK PlayerWindow::Connection::Procedure(HWND window, UINT message, WPARAM w,
                                                     LPARAM l) {
    // The pointer given to CreateWindowExA comes with this message. Anything that arrives before
    // it finds no user data and gets the default treatment below.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Connection*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr && self->Read(message, w, l)) {
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

// True when the message is handled here.
bool PlayerWindow::Connection::Read(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_KEYDOWN:
            if (const auto input = InputOfKey(w)) {
                pending.push_back({*input});
                return true;
            }
            return false;
        case WM_CHAR:
            if (const auto input = InputOfCharacter(static_cast<unsigned>(w))) {
                pending.push_back({*input});
            }
            return true;
        case WM_LBUTTONDOWN: {
            const int x = static_cast<short>(LOWORD(l));
            const int y = static_cast<short>(HIWORD(l));
            // Only the bottom 16 pixel rows seek. The click becomes a share of the width: x = 480
            // in a window 1920 wide gives 0.25. A width of 0, as when minimized, is kept out of
            // the division.
            if (y >= height - kBarHeight && width > 0) {
                pending.push_back({WindowInput::SeekToClick,
                                   std::clamp(static_cast<double>(x) / width, 0.0, 1.0)});
            }
            return true;
        }
        case WM_SIZE:
            // Moves and repeated messages of the same size add no event. DefWindowProcA still gets
            // the message, as false is returned.
            if (LOWORD(l) != width || HIWORD(l) != height) {
                width = LOWORD(l);
                height = HIWORD(l);
                pending.push_back({WindowInput::Uncovered});
            }
            return false;
        case WM_PAINT: {
            // Black where the decoder library has not drawn yet; it draws the
            // picture again on Uncovered.
            PAINTSTRUCT paint;
            // BeginPaint also marks the area as painted; without it Windows would keep sending
            // WM_PAINT.
            HDC dc = BeginPaint(window, &paint);
            FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            EndPaint(window, &paint);
            pending.push_back({WindowInput::Uncovered});
            return true;
        }
        case WM_ERASEBKGND:
            // Kept from DefWindowProcA, so that clearing is left to the black fill in WM_PAINT.
            return true;
        case WM_CLOSE:
            // Taken here because DefWindowProcA would destroy the window at once. It stays valid
            // until the Connection goes, and whoever reads the events decides when that is.
            pending.push_back({WindowInput::Quit});
            return true;
        case WM_DESTROY:
            // The handle is dead from here on. Null keeps the destructor from destroying it a
            // second time and makes SetTitle and ToggleFullscreen do nothing.
            window = nullptr;
            pending.push_back({WindowInput::Quit});
            return false;
        default:
            return false;
    }
}

std::unique_ptr<PlayerWindow> PlayerWindow::Open(int pictureWidth, int pictureHeight,
                                                 std::string& why) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = &Connection::Procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    type.lpszClassName = kClassName;
    // A second window of the process finds the class made already.
    if (RegisterClassExA(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        why = "cannot register the window class";
        return nullptr;
    }
    int width = pictureWidth;
    int height = pictureHeight;
    FitToScreen(width, height);
    // The picture's size is the client area's; the frame comes around it.
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
    // The adjusted rectangle starts left of and above 0, so the outer size is the difference of
    // its edges, not its right and bottom.
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
    auto connection = std::make_unique<Connection>();
    connection->window = CreateWindowExA(
        0, kClassName, kClassName, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
        outer.bottom - outer.top, nullptr, nullptr, instance, connection.get());
    if (connection->window == nullptr) {
        why = "cannot create a window";
        return nullptr;
    }
    ShowWindow(connection->window, SW_SHOWNORMAL);
    UpdateWindow(connection->window);
    SetForegroundWindow(connection->window);
    return std::unique_ptr<PlayerWindow>(new PlayerWindow(std::move(connection)));
}

PlayerWindow::PlayerWindow(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}

PlayerWindow::~PlayerWindow() = default;

HWND PlayerWindow::Handle() const { return m_x->window; }

void PlayerWindow::SetTitle(const std::string& title) {
    // The title is UTF-8, as the file names are.
    if (m_x->window != nullptr) {
        SetWindowTextW(m_x->window, Wide(title).c_str());
    }
}

std::vector<WindowEvent> PlayerWindow::WaitForInput(std::chrono::milliseconds timeout) {
    // Events queued by messages sent since the last call are returned without waiting. The loop
    // below then empties the whole queue, so the next wait starts with no old messages left in it.
    if (m_x->pending.empty()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(timeout.count()),
                                  QS_ALLINPUT);
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    std::vector<WindowEvent> events;
    // The swap leaves `pending` empty, so each event is handed out once.
    events.swap(m_x->pending);
    return events;
}

// The on-screen display is drawn by the X window of Linux only.
void PlayerWindow::ShowOverlay(const Overlay&) {}

bool PlayerWindow::HideOverlay() { return false; }

void PlayerWindow::ToggleFullscreen() {
    HWND window = m_x->window;
    if (window == nullptr) {
        return;
    }
    // A saved rectangle means the window covers the screen now, so this call goes back and clears
    // it for the next toggle.
    if (m_x->beforeFullscreen) {
        const RECT r = *m_x->beforeFullscreen;
        SetWindowLongPtrA(window, GWL_STYLE, m_x->styleBefore);
        SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED);
        m_x->beforeFullscreen.reset();
        return;
    }
    RECT r;
    GetWindowRect(window, &r);
    m_x->beforeFullscreen = r;
    m_x->styleBefore = GetWindowLongPtrA(window, GWL_STYLE);
    // Frame and title bar go, other style bits stay. A style change shows only after SetWindowPos
    // with SWP_FRAMECHANGED, so that call has to follow. The new size reaches Read as WM_SIZE and
    // queues Uncovered.
    SetWindowLongPtrA(window, GWL_STYLE,
                      static_cast<LONG_PTR>(static_cast<DWORD>(m_x->styleBefore) &
                                            ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) |
                          WS_POPUP);
    SetWindowPos(window, HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                 GetSystemMetrics(SM_CYSCREEN), SWP_FRAMECHANGED);
}

}  // namespace localplayer

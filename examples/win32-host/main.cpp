// A Windows host that shows a recording in a window of its own: it opens the
// recording, hands the player its window and plays, pumping the window's
// messages, until the recording ends, the window is closed or the seconds
// given have passed. With --screenshot it saves what the window shows at
// the end as a 24-bit BMP, read back from the window itself.
//   win32_host RECORDING [--seconds N] [--screenshot FILE.bmp]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LocalPlayerInterface.h"

namespace {

// Set by OnProcess, polled by RunUntil and read once more by main. It is atomic so that the report
// may come from a thread other than the one pumping messages. Nothing resets it, so it serves one
// playback per process.
std::atomic<bool> g_ended{false};

void OnProcess(PlayState state, long long, void*) {
    if (state == PLAYSTATE_END) g_ended = true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The WM_QUIT posted here is what makes RunUntil return when the user closes the window.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "LocalPlayerHost";
    RegisterClassA(&windowClass);
    RECT frame{0, 0, width, height};
    // Width and height are meant for the client area, so the rectangle grows by the borders and
    // caption. Its left and top can become negative, which is why the window size is taken as
    // differences.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA("LocalPlayerHost", "LocalPlayer host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                         frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance,
                         nullptr);
}

// Pumps messages until the end, a closed window or the deadline.
void RunUntil(HWND window, DWORD deadlineMs) {
    const DWORD start = GetTickCount();
    // The unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, 32 ms.
    while (!g_ended && IsWindow(window) && GetTickCount() - start < deadlineMs) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Yields between polls, so an end report is noticed about 10 ms late at worst when no
        // messages are being handled.
        Sleep(10);
    }
}

// The client area as the screen shows it, bottom-up BGR rows.
bool SaveScreenshot(HWND window, const char* path) {
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16,
    // while 640 needs 1920 and takes no padding.
    const int rowBytes = (width * 3 + 3) & ~3;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A positive height asks GetDIBits for bottom-up rows, the order a BMP file stores, so the
    // pixels are written unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(rowBytes) * height);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old object
    // goes back first.
    SelectObject(memory, old);
    const int rows = GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    if (rows != height) return false;
    BITMAPFILEHEADER header{};
    // Stored little-endian, this gives the bytes 'B' and 'M'.
    header.bfType = 0x4d42;
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    // At 640 by 360 this is 54 bytes of headers plus 1920 * 360, 691254 in all.
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(&header, sizeof(header), 1, file) == 1 &&
                         std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file) == 1 &&
                         std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    // fclose stands first so that the file is closed even after a failed write, and a failed flush
    // counts as failure too.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const char* recording = nullptr;
    const char* screenshot = nullptr;
    DWORD seconds = 24 * 3600;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (recording == nullptr) {
            recording = argv[i];
        } else {
            // A second recording name clears the first, so too many names end in the same usage
            // message as none.
            recording = nullptr;
            break;
        }
    }
    if (recording == nullptr) {
        std::fprintf(stderr, "usage: %s RECORDING [--seconds N] [--screenshot FILE.bmp]\n",
                     argv[0]);
        return 2;
    }
    LocalPlayerInterface player;
    if (player.Open(recording) != PLAY_OK) {
        std::fprintf(stderr, "cannot open %s\n", recording);
        return 1;
    }
    HWND window = MakeWindow(640, 360);
    // Registered before Play, so that even a very short recording's end report reaches g_ended.
    player.SetProcessCallBack(OnProcess, nullptr);
    if (!player.InitModel(true, true) || !player.SetWindowHwnd(window) || player.Play() != 0) {
        std::fprintf(stderr, "cannot play %s in a window\n", recording);
        return 1;
    }
    RunUntil(window, seconds * 1000);
    // Copied before Pause, so a report arriving later does not change the message printed.
    const bool ended = g_ended;
    player.Pause();
    // Taken while playback is paused and before Stop, with the window still there. A window
    // already closed skips the screenshot without an error.
    if (screenshot != nullptr && IsWindow(window) && !SaveScreenshot(window, screenshot)) {
        std::fprintf(stderr, "cannot write %s\n", screenshot);
        return 1;
    }
    player.Stop();
    std::printf("%s\n", ended ? "played to the end" : "stopped");
    return 0;
}

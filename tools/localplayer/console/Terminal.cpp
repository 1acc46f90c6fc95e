/*
 * Answers what the tool must know about its terminal and redraws a progress line on standard
 * error. RedrawLine asks for the width on each call and cuts the text to it; EndRedrawnLine has to
 * follow the last redraw, or the next output lands on the same line.
 */
#include "Terminal.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace localplayer {
namespace {

constexpr int kDefaultWidth = 80;

}  // namespace

bool ProgressIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

bool IsStandardOutput(const std::string& path) {
    if (path == "-") {
        return true;
    }
#if defined(_WIN32)
    return false;
#else
    struct stat named {};
    struct stat out {};
    // Device and inode together identify a file, whatever path leads to it. A path that stat
    // cannot resolve counts as a different file.
    return stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
#endif
}

int TerminalWidth() {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
        // Both window edges are inclusive: columns 0 to 79 make 80.
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
#else
    struct winsize size {};
    // A terminal may report 0 columns when its size was never set; the default then applies.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
#endif
    return kDefaultWidth;
}

std::string FitToWidth(const std::string& text, int width) {
    // The last column stays free: a line that fills it wraps on some terminals.
    const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 0;
    return text.size() <= room ? text : text.substr(0, room);
}

void RedrawLine(const std::string& text) {
    // Carriage return, the text, then erase what a longer earlier text left.
    std::fputs("\r", stderr);
    std::fputs(FitToWidth(text, TerminalWidth()).c_str(), stderr);
    std::fputs("\x1b[K", stderr);
    std::fflush(stderr);
}

void EndRedrawnLine() {
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace localplayer

/*
 * Tells what standard output is connected to and redraws one terminal line in place. RedrawLine
 * leaves the cursor on that line, so EndRedrawnLine has to come before other output.
 */
#include "Terminal.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lpcli {

bool OutputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) == 1;
#endif
}

bool IsStandardOutput(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return false;
#else
    struct stat named {};
    struct stat out {};
    // The same device and inode mean the same file, whatever the path looks like.
    return stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
#endif
}

void RedrawLine(const std::string& text) {
    // Carriage return, the text, then erase what a longer earlier text left.
    std::fputs("\r", stdout);
    std::fputs(text.c_str(), stdout);
    std::fputs("\x1b[K", stdout);
    // Without a newline, the text could otherwise stay in the buffer.
    std::fflush(stdout);
}

void EndRedrawnLine() {
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

}  // namespace lpcli

#include "Terminal.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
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

void RedrawLine(const std::string& text) {
    // Carriage return, the text, then erase what a longer earlier text left.
    std::fputs("\r", stdout);
    std::fputs(text.c_str(), stdout);
    std::fputs("\x1b[K", stdout);
    std::fflush(stdout);
}

void EndRedrawnLine() {
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

}  // namespace lpcli

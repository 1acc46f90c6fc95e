/*
 * Builds each trace line in a fixed stack buffer and hands it to OutputDebugStringA.
 */
#include "platform/DebugTrace.h"

#include <cstdio>

#include "platform/Platform.h"

void DebugTrace(const char* file, int line, const char* text) {
    char buffer[512];
    // A longer line is cut to 511 characters plus the terminating zero.
    std::snprintf(buffer, sizeof buffer, "%s(%d): %s", file, line, text != nullptr ? text : "");
    OutputDebugStringA(buffer);
}

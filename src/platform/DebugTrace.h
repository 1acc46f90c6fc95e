// The debug trace: one line of text with its source file and line, to the
// debugger output.
#ifndef LOCALPLAYER_PLATFORM_DEBUG_TRACE_H
#define LOCALPLAYER_PLATFORM_DEBUG_TRACE_H

void DebugTrace(const char* file, int line, const char* text);

#define LOCALPLAYER_TRACE(text) DebugTrace(__FILE__, __LINE__, (text))

#endif

#ifndef TOOLS_LOCALPLAYER_CONSOLE_TERMINAL_H
#define TOOLS_LOCALPLAYER_CONSOLE_TERMINAL_H

#include <string>

namespace localplayer {

// True when standard error is a terminal, where a progress line redraws
// itself in place; elsewhere the tool writes plain lines.
bool ProgressIsTerminal();
// True when `path` names the file that standard output goes to, as
// /dev/stdout does.
bool IsStandardOutput(const std::string& path);
// Columns of the terminal on standard error, asked anew each time so that a
// resized window is followed; 80 when unknown.
int TerminalWidth();
// `text` cut to fit a line of `width` columns without wrapping.
std::string FitToWidth(const std::string& text, int width);
// Redraws the current terminal line with `text`, cut to its width.
void RedrawLine(const std::string& text);
// Ends a redrawn line so that later output starts on a fresh one.
void EndRedrawnLine();

}  // namespace localplayer

#endif

#ifndef LOCALPLAYER_CLI_TERMINAL_H
#define LOCALPLAYER_CLI_TERMINAL_H

#include <string>

namespace lpcli {

// True when standard output is a terminal, where a progress line redraws
// itself in place; elsewhere the tool writes plain lines.
bool OutputIsTerminal();
// True when `path` names the file that standard output goes to, as
// /dev/stdout does.
bool IsStandardOutput(const std::string& path);
// Redraws the current terminal line with `text`.
void RedrawLine(const std::string& text);
// Ends a redrawn line so that later output starts on a fresh one.
void EndRedrawnLine();

}  // namespace lpcli

#endif

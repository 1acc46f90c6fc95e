// Where the tool's text goes: data on standard output, everything else
// (progress, warnings, summaries, errors) on standard error. -q keeps all
// but errors back; -v adds detail.
#ifndef TOOLS_LOCALPLAYER_CONSOLE_CONSOLE_H
#define TOOLS_LOCALPLAYER_CONSOLE_CONSOLE_H

#include <ostream>
#include <string>

#include "MediaError.h"

namespace localplayer {

// What shells report for a program ended by SIGPIPE: the reader of our
// output went away, which ends the tool quietly.
inline constexpr int kExitReaderGone = 141;

// ReaderGone (MediaError.h) is thrown when standard output or an output
// file lost its reader.

void ConfigureConsole(bool quiet, bool verbose);
bool Quiet();
bool Verbose();

// "localplayer: SUBJECT: warning: TEXT" unless quiet.
void Warn(const std::string& subject, const std::string& text);
// A summary or note line unless quiet; `verboseOnly` lines need -v.
void Tell(const std::string& text, bool verboseOnly = false);
// A detail line, with -v only.
inline void TellDetail(const std::string& text) { Tell(text, true); }

// Standard output, for data.
std::ostream& Data();
// Flushes standard output; throws ReaderGone when its reader went away and
// CommandError when the write failed otherwise.
void CheckData();

}  // namespace localplayer

#endif

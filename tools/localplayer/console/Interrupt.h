// Ctrl-C, SIGTERM and SIGHUP: the handler only notes the signal; the main
// thread polls it and stops the player itself, since the player must not be
// called from a handler. Whatever waits (for the end of playback, for the
// reader of a FIFO) polls it.
#ifndef TOOLS_LOCALPLAYER_CONSOLE_INTERRUPT_H
#define TOOLS_LOCALPLAYER_CONSOLE_INTERRUPT_H

#include "MediaError.h"

namespace localplayer {

// Thrown where waiting ends because of a signal: the signal cancels as a
// host's callback cancels the media library's work.
using Interrupted = Cancelled;

void InstallInterruptHandler();
bool InterruptRequested();
// 128 + the signal, as shells report a program it ended: 130 for Ctrl-C.
int InterruptExitCode();

}  // namespace localplayer

#endif

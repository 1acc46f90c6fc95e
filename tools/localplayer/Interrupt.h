// Ctrl-C: the handler only sets a flag; the main thread polls it and stops
// the player itself, since the player must not be called from a handler.
#ifndef LOCALPLAYER_CLI_INTERRUPT_H
#define LOCALPLAYER_CLI_INTERRUPT_H

namespace lpcli {

void InstallInterruptHandler();
bool InterruptRequested();

}  // namespace lpcli

#endif

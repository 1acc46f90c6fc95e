// Catches the X errors of our own display connections, so that a window id
// that does not exist, or a window closed while we draw, fails the call that
// met it instead of ending the process through Xlib's default handler, and a
// lost connection to the server marks our display dead instead of exiting.
// Xlib's error and I/O error handlers are the process's: the first Watch
// installs ours (XSetErrorHandler, XSetIOErrorHandler) once, and they hand
// the errors of the host's own connections on to the handlers that were there
// before. Each of our displays gets an I/O error exit handler of its own.
#ifndef LOCALPLAYER_DECODER_X_ERROR_TRAP_H
#define LOCALPLAYER_DECODER_X_ERROR_TRAP_H

#include <X11/Xlib.h>

class XErrorTrap {
public:
    // Traps the errors of display from now until Forget; a lost one stays.
    static void Watch(Display* display);
    static void Forget(Display* display);
    // Waits for the server to answer every request so far; true when none of
    // them failed since the last call. Clears the record.
    static bool SyncOk(Display* display);
    // A lost connection's graphics context, which Xlib cannot free without
    // the connection, kept with it.
    static void KeepWithLost(Display* display, GC gc);
    // True once the connection is lost.
    static bool Lost(Display* display);
};

#endif

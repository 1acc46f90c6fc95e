// The operating-system calls the player makes: the Windows kernel, shell and
// debugger functions on Windows, our own layer of the same names elsewhere.
#ifndef LOCALPLAYER_PLATFORM_PLATFORM_H
#define LOCALPLAYER_PLATFORM_PLATFORM_H

#if defined(_WIN32)
#include <shlwapi.h>
#include <windows.h>
#else
#include "platform/posix/WinKernel.h"
#endif

#endif

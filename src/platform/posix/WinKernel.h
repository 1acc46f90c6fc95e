// The handful of Windows kernel, shell and debugger calls the player uses,
// for POSIX systems. Only the behaviour the player relies on is provided:
// unnamed recursive mutexes that hand ownership to a waiting thread when
// released, threads that can be waited for, and the shell's extension search.
#ifndef LOCALPLAYER_POSIX_WINKERNEL_H
#define LOCALPLAYER_POSIX_WINKERNEL_H

#include <cstddef>
#include <cstdint>

typedef void* HANDLE;
typedef std::uint32_t DWORD;
typedef int BOOL;
typedef void* LPVOID;
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define WINAPI
#define FALSE 0
#define TRUE 1
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// Creates an unnamed recursive mutex; attributes and name must be null.
HANDLE CreateMutexA(void* attributes, BOOL initialOwner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);

// Threads start at once; the handle can be waited for until it is closed.
HANDLE CreateThread(void* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);

// On a mutex: returns once the caller owns it; WAIT_ABANDONED when its last
// owner ended without releasing it. On a thread: returns once the thread has
// ended. Time-outs other than INFINITE are not supported.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);

void Sleep(DWORD milliseconds);

// The text from the dot that starts the extension of the final path
// component to the end, or the terminating zero when there is none.
char* PathFindExtensionA(const char* path);

void OutputDebugStringA(const char* text);

#endif

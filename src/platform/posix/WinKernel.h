// The handful of Windows kernel, shell and debugger calls the player uses,
// for POSIX systems. Only the behaviour the player relies on is provided:
// unnamed recursive mutexes that hand ownership to a waiting thread when
// released, unnamed events, threads that can be waited for, zeroed pages
// straight from the system, and the shell's extension search.
#ifndef LOCALPLAYER_PLATFORM_POSIX_WIN_KERNEL_H
#define LOCALPLAYER_PLATFORM_POSIX_WIN_KERNEL_H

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
#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_RELEASE 0x00008000u
#define PAGE_READWRITE 0x04u

// Creates an unnamed recursive mutex; attributes and name must be null.
HANDLE CreateMutexA(void* attributes, BOOL initialOwner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);

// Creates an unnamed event; attributes and name must be null. A manual-reset
// event stays signalled until ResetEvent; an auto-reset one lets one wait
// through and turns unsignalled again.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Threads start at once; the handle can be waited for until it is closed.
HANDLE CreateThread(void* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);

// On a mutex: returns once the caller owns it; WAIT_ABANDONED when its last
// owner ended without releasing it. On a thread: returns once the thread has
// ended. On an event: returns once it is signalled, or WAIT_TIMEOUT after
// the time-out. A mutex also takes a time-out of 0: WAIT_TIMEOUT at once
// when another thread owns it or waits for it. Other time-outs than INFINITE
// are supported on events only.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);

void Sleep(DWORD milliseconds);

// Reserves and commits size bytes of zeroed pages at an address of the
// system's choice (address must be null, type MEM_COMMIT | MEM_RESERVE,
// protection PAGE_READWRITE). A page costs memory only once it is touched.
LPVOID VirtualAlloc(LPVOID address, std::size_t size, DWORD allocationType, DWORD protect);
// Gives back a whole allocation of VirtualAlloc: size 0 and MEM_RELEASE.
BOOL VirtualFree(LPVOID address, std::size_t size, DWORD freeType);

// The text from the dot that starts the extension of the final path
// component to the end, or the terminating zero when there is none.
char* PathFindExtensionA(const char* path);

void OutputDebugStringA(const char* text);

#endif

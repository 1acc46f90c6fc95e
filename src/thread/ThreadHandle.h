// Owns a worker thread's handle; waits for the thread before closing it.
#ifndef LOCALPLAYER_THREAD_THREAD_HANDLE_H
#define LOCALPLAYER_THREAD_THREAD_HANDLE_H

#include "platform/Platform.h"

class ThreadHandle {
public:
    ThreadHandle();
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    ~ThreadHandle();

    // A null thread leaves the holder as it was.
    void Attach(HANDLE thread);

private:
    HANDLE m_handle;
};

#endif

// Holds a job's mutex for the length of one block.
#ifndef LOCALPLAYER_THREAD_MUTEX_LOCK_H
#define LOCALPLAYER_THREAD_MUTEX_LOCK_H

#include "platform/Platform.h"

class MutexLock {
public:
    // A null handle is not waited on, and the guard then holds nothing.
    explicit MutexLock(HANDLE mutex);
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock();

private:
    HANDLE m_handle;
};

#endif

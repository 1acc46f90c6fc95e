// Runs a job's Run on a thread of its own. Destruction stops the job and
// waits for the thread, so it must not happen on that thread, nor while
// holding the job's mutex.
#ifndef LOCALPLAYER_THREAD__BASE_THREAD_H
#define LOCALPLAYER_THREAD__BASE_THREAD_H

#include <cstddef>

#include "platform/Platform.h"

class BaseJob;
class ThreadHandle;

class _BaseThread {
public:
    // job must outlive this object; stackSize 0 is the process default.
    _BaseThread(BaseJob* job, std::size_t stackSize);
    _BaseThread(const _BaseThread&) = delete;
    _BaseThread& operator=(const _BaseThread&) = delete;
    ~_BaseThread();

private:
    HANDLE m_thread;
    BaseJob* m_job;
    ThreadHandle* m_threadHandle;
};

#endif

// The base of a job that runs on a worker thread: its body, the way to make
// the body finish, and the job's one mutex.
#ifndef LOCALPLAYER_THREAD_BASE_JOB_H
#define LOCALPLAYER_THREAD_BASE_JOB_H

#include <atomic>
#include <thread>

#include "platform/Platform.h"

class BaseJob {
public:
    BaseJob();
    BaseJob(const BaseJob&) = delete;
    BaseJob& operator=(const BaseJob&) = delete;

    // The body, on the worker thread; returns when the job has finished.
    virtual void Run() = 0;
    // Makes a running Run return soon. Any thread, any number of times; never throws.
    virtual void Stop() = 0;
    virtual ~BaseJob();

    // Runs Run, remembering the calling thread as the job's worker thread.
    void RunHere();
    // Whether the caller is the thread inside RunHere: what waits for that
    // thread must not run there.
    bool OnWorkerThread() const;

protected:
    // Unnamed recursive mutex, or null when it could not be created.
    HANDLE m_mutex;

private:
    std::atomic<std::thread::id> m_worker;
};

#endif

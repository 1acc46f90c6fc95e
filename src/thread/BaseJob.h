// The base of a job that runs on a worker thread: its body, the way to make
// the body finish, and the job's one mutex.
#ifndef LOCALPLAYER_BASEJOB_H
#define LOCALPLAYER_BASEJOB_H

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

protected:
    // Unnamed recursive mutex, or null when it could not be created.
    HANDLE m_mutex;
};

#endif

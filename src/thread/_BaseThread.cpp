/*
 * Starts a thread that enters the job through RunHere, and on destruction ends the job before
 * releasing the thread's handle.
 */
#include "thread/_BaseThread.h"

#include "platform/DebugTrace.h"
#include "thread/BaseJob.h"
#include "thread/ThreadHandle.h"

namespace {

DWORD WINAPI ThreadEntry(LPVOID param) {
    static_cast<BaseJob*>(param)->RunHere();
    return 0;
}

}  // namespace

_BaseThread::_BaseThread(BaseJob* job, std::size_t stackSize)
    : m_thread(nullptr), m_job(job), m_threadHandle(nullptr) {
    m_threadHandle = new ThreadHandle();
    DWORD threadId = 0;
    m_thread = CreateThread(nullptr, stackSize, ThreadEntry, job, 0, &threadId);
    // When creation fails the holder stays empty and Run is not called.
    if (m_thread != nullptr) m_threadHandle->Attach(m_thread);
}

_BaseThread::~_BaseThread() {
    try {
        // Stop comes first, since the delete waits for Run to return.
        m_job->Stop();
        delete m_threadHandle;
        m_threadHandle = nullptr;
    } catch (...) {
        LOCALPLAYER_TRACE("_BaseThread::~_BaseThread() exception!\n");
    }
}

/*
 * Destruction waits without limit for the attached thread to end, then closes its handle.
 */
#include "thread/ThreadHandle.h"

ThreadHandle::ThreadHandle() : m_handle(nullptr) {}

ThreadHandle::~ThreadHandle() {
    if (m_handle == nullptr) return;
    WaitForSingleObject(m_handle, INFINITE);
    CloseHandle(m_handle);
    m_handle = nullptr;
}

void ThreadHandle::Attach(HANDLE thread) {
    if (thread != nullptr) m_handle = thread;
}

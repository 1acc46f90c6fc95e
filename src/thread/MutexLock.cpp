/*
 * Waits without limit for the mutex, and releases it on destruction.
 */
#include "thread/MutexLock.h"

MutexLock::MutexLock(HANDLE mutex) : m_handle(mutex) {
    if (m_handle != nullptr) WaitForSingleObject(m_handle, INFINITE);
}

MutexLock::~MutexLock() {
    if (m_handle != nullptr) ReleaseMutex(m_handle);
    m_handle = nullptr;
}

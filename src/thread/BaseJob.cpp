/*
 * Creates the job's mutex unowned and closes it on destruction.
 */
#include "thread/BaseJob.h"

BaseJob::BaseJob() : m_mutex(nullptr) { m_mutex = CreateMutexA(nullptr, FALSE, nullptr); }

BaseJob::~BaseJob() {
    if (m_mutex != nullptr) CloseHandle(m_mutex);
    m_mutex = nullptr;
}

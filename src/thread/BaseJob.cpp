/*
 * Owns the job's mutex and remembers which thread entered RunHere.
 */
#include "thread/BaseJob.h"

// The default id matches no running thread, so OnWorkerThread is false before RunHere.
BaseJob::BaseJob() : m_mutex(nullptr), m_worker(std::thread::id()) {
    m_mutex = CreateMutexA(nullptr, FALSE, nullptr);
}

BaseJob::~BaseJob() {
    if (m_mutex != nullptr) CloseHandle(m_mutex);
    m_mutex = nullptr;
}

void BaseJob::RunHere() {
    m_worker.store(std::this_thread::get_id(), std::memory_order_release);
    Run();
}

bool BaseJob::OnWorkerThread() const {
    return m_worker.load(std::memory_order_acquire) == std::this_thread::get_id();
}

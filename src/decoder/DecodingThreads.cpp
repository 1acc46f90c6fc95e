/*
 * Keeps a mutex-guarded count of free threads; callers must give back exactly what Take returned.
 */
#include "DecodingThreads.h"

#include <algorithm>
#include <thread>

DecodingThreads& DecodingThreads::Global() {
    // hardware_concurrency may return 0 when unknown, hence the minimum of 1.
    static DecodingThreads threads(
        static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
    return threads;
}

int DecodingThreads::Take(int wanted) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With 3 free, a wish for 4 gets 3.
    const int taken = std::clamp(wanted, 0, m_free);
    m_free -= taken;
    return taken;
}

void DecodingThreads::Give(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free += count;
}

int DecodingThreads::Free() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_free;
}

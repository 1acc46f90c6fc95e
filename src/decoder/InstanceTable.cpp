/*
 * Hands out integer handles for shared instances; the table's lock covers only the map and the
 * handle counter, not the work of an instance.
 */
#include "InstanceTable.h"

#include <climits>

InstanceTable& InstanceTable::Global() {
    static InstanceTable table;
    return table;
}

int InstanceTable::Create(int encoderType, int videoFormat) {
    auto instance = std::make_shared<DecoderInstance>(encoderType, videoFormat);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested before the increment, which would overflow.
    if (m_lastHandle == INT_MAX) return 0;
    const int handle = ++m_lastHandle;
    m_instances.emplace(handle, std::move(instance));
    return handle;
}

bool InstanceTable::Release(int handle) {
    // Declared before the lock, so it is destroyed after the unlock: tearing down an instance does
    // not hold up other handles.
    std::shared_ptr<DecoderInstance> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_instances.find(handle);
    if (it == m_instances.end()) return false;
    released = std::move(it->second);
    m_instances.erase(it);
    return true;
}

std::shared_ptr<DecoderInstance> InstanceTable::Find(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_instances.find(handle);
    return it == m_instances.end() ? nullptr : it->second;
}

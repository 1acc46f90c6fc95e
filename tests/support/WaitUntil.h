// Waiting for what no callback reports, such as a window's pixels: the
// condition is looked at again every few milliseconds until it holds or a
// generous time-out passes.
#ifndef TESTS_SUPPORT_WAIT_UNTIL_H
#define TESTS_SUPPORT_WAIT_UNTIL_H

#include <chrono>
#include <thread>

namespace test_support {

// Whether `holds()` became true before `timeout`.
template <class Condition>
bool WaitUntil(Condition holds, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace test_support

#endif

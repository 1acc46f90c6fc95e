/*
 * Records SIGINT in a flag that is never cleared, so later polls all see the request.
 */
#include "Interrupt.h"

#include <csignal>

namespace lpcli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

}  // namespace

void InstallInterruptHandler() { std::signal(SIGINT, OnInterrupt); }

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace lpcli

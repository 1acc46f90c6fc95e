#include "Interrupt.h"

#include <csignal>
#include <initializer_list>

namespace localplayer {
namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnInterrupt(int signal) { g_signal = signal; }

}  // namespace

void InstallInterruptHandler() {
#if defined(_WIN32)
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#else
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads of the player's worker thread go on undisturbed.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    // A reader that goes away shows as EPIPE, so that outputs are cleaned up.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool InterruptRequested() { return g_signal != 0; }

int InterruptExitCode() { return 128 + (g_signal != 0 ? static_cast<int>(g_signal) : SIGINT); }

}  // namespace localplayer

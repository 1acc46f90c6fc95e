extern "C" {
#include <libavutil/log.h>
}

#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "CommandError.h"
#include "Commands.h"
#include "Interrupt.h"
#include "WebServer.h"

extern char** environ;

namespace localplayer {
namespace {

constexpr auto kInterruptPoll = std::chrono::milliseconds(100);

// Matches the usual spellings of this machine's own address; any other text brings the warning in
// RunServe.
bool Loopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "localhost";
}

// The desktop's browser, as xdg-open finds it; a failure is only told.
void OpenBrowser(const std::string& url) {
    // The argument array takes pointers to writable characters, hence the copies.
    std::string program = "xdg-open";
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        std::cerr << "localplayer: cannot start a browser: open " << url << '\n';
    }
}

}  // namespace

// The server listens on a thread of its own while this one polls for the interrupt. Failures to
// open the folder or bind the address become a CommandError before that thread exists.
int RunServe(const ServeOptions& options) {
    // FFmpeg's notes would fill the terminal with one line a stream.
    av_log_set_level(AV_LOG_ERROR);
    std::unique_ptr<WebServer> server;
    try {
        server = std::make_unique<WebServer>(options.folder);
    } catch (const std::runtime_error& e) {
        throw CommandError(options.folder, "cannot serve: " + std::string(e.what()));
    }
    // The address and the warning print the port that Bind returns, not the one in the options.
    int port = 0;
    try {
        port = server->Bind(options.bind, options.port);
    } catch (const std::runtime_error& e) {
        throw CommandError(options.folder, e.what());
    }
    const std::string host =
        options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
    const std::string url = "http://" + host + ":" + std::to_string(port) + "/";
    std::cout << "serving " << options.folder << " at " << url << " (Ctrl-C ends)" << std::endl;
    if (!Loopback(options.bind)) {
        std::cerr << "localplayer: warning: anyone who reaches port " << port
                  << " of this machine can view these recordings\n";
    }
    std::thread listening([&] { server->Listen(); });
    if (options.open) {
        OpenBrowser(url);
    }
    while (!InterruptRequested()) {
        std::this_thread::sleep_for(kInterruptPoll);
    }
    // The join waits for Listen to return, so Stop must come first; the thread uses `server` by
    // reference and has to end before it is destroyed.
    server->Stop();
    listening.join();
    return kExitOk;
}

}  // namespace localplayer

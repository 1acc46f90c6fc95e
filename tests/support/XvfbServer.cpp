/*
 * Starts Xvfb as a child process, learns its display number through a pipe and puts it into
 * DISPLAY. Shared and Start both go through the private constructor, which returns only once the
 * number has arrived. A client that opens the default display must therefore come after it.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

namespace {

// Generous: a loaded machine may take seconds to start a server.
constexpr int kStartTimeoutMs = 30000;

// The display number Xvfb writes to the descriptor once it accepts clients.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    // Reads byte by byte up to the newline, so "9", "9", "\n" gives "99". The time-out applies to
    // each byte; an end of file, as when the server exits early, gives an empty string.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kStartTimeoutMs) <= 0) return {};
        char c = 0;
        if (read(fd, &c, 1) != 1) return {};
        if (c == '\n') return number;
        number += c;
    }
}

}  // namespace

XvfbServer& XvfbServer::Shared(const std::vector<std::string>& extraArguments) {
    // Built once, so the arguments of later calls have no effect; if the constructor throws, the
    // next call tries again.
    static XvfbServer server(extraArguments);
    return server;
}

std::unique_ptr<XvfbServer> XvfbServer::Start(const std::vector<std::string>& extraArguments) {
    return std::unique_ptr<XvfbServer>(new XvfbServer(extraArguments));
}

void XvfbServer::Kill() {
    // After Kill the pid is -1, which kill() would take as every process it may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

XvfbServer::XvfbServer(const std::vector<std::string>& extraArguments) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const std::string fdText = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fdText, "-nolisten", "tcp", "-noreset"};
    if (std::find(extraArguments.begin(), extraArguments.end(), "-screen") ==
        extraArguments.end()) {
        args.insert(args.end(), {"-screen", "0", "1920x1200x24"});
    }
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Its messages would only clutter the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end open, a server that died would give no end of file,
    // only the time-out.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb (is the xvfb package installed?)");
    }
    const std::string number = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    if (number.empty()) {
        // The destructor does not run when the constructor throws, so the child is ended and
        // reaped here.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    m_displayName = ":" + number;
    setenv("DISPLAY", m_displayName.c_str(), 1);
}

XvfbServer::~XvfbServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

}  // namespace test_support

/*
 * Starts a program, by default the running one again, and collects its standard output and
 * standard error through two pipes. The constructor spawns the child, ReadAll gathers the output
 * while also emptying the error pipe, ErrorLine reads the remaining errors, and Wait reaps the
 * child. RunTool makes the calls in that order. The destructor kills and reaps a child nobody
 * waited for, then closes the pipes.
 */
#include "ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace localplayer {
namespace {

std::string& Program() {
    static std::string program = "/proc/self/exe";
    return program;
}

// Line ends at the back go first, or the last line would be empty: "a\nb\n" gives "b".
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    const auto cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// The pipe's ends; both are closed on exec in other children.
void MakePipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
}

constexpr std::size_t kErrorBytes = 64 << 10;

// One read into `text` (kept to `limit`); false at the end.
bool ReadSome(int fd, std::string& text, std::size_t limit) {
    char buffer[65536];
    ssize_t got = 0;
    do {
        got = read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return false;
    }
    // A read that starts below the limit is kept whole, so the text can pass it by less than one
    // buffer. Later bytes are read and dropped, which keeps the child from blocking on a full
    // pipe.
    if (text.size() < limit) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

void ToolProcess::SetProgram(std::string path) { Program() = std::move(path); }

ToolProcess::ToolProcess(const std::vector<std::string>& arguments, bool dropErrors) {
    int out[2];
    int errors[2];
    MakePipe(out);
    MakePipe(errors);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate is not closed on exec, unlike the pipe ends themselves, so the child keeps
    // just its standard streams.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (dropErrors) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    }
    std::vector<std::string> all{Program(), "-q"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of `all`, which must not change or move before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, Program().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a writing end, its reads would never see the end of the pipe.
    close(out[1]);
    close(errors[1]);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) {
        close(out[0]);
        close(errors[0]);
        throw std::runtime_error(std::string("cannot start ") + Program() + ": " +
                                 std::strerror(spawned));
    }
    m_pid = pid;
    m_output = out[0];
    m_errors = errors[0];
}

ToolProcess::~ToolProcess() {
    Kill();
    for (const int fd : {m_output, m_errors}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Both pipes at once: a child whose standard error filled up would wait
// for us while we wait for its output.
std::string ToolProcess::ReadAll(std::size_t limit) {
    std::string text;
    pollfd fds[2] = {{m_output, POLLIN, 0}, {m_errors, POLLIN, 0}};
    while (fds[0].fd >= 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 &&
                !ReadSome(fds[i].fd, i == 0 ? text : m_errorText, i == 0 ? limit : kErrorBytes)) {
                // poll skips negative descriptors. Only the local copy changes; m_errors stays
                // open for ErrorLine and the destructor.
                fds[i].fd = -1;
            }
        }
    }
    return text;
}

// Reads until the child's error pipe ends, so it belongs after ReadAll: a child blocked on unread
// output would never get there.
std::string ToolProcess::ErrorLine() {
    if (m_errors >= 0) {
        while (ReadSome(m_errors, m_errorText, kErrorBytes)) {
        }
    }
    return LastLine(m_errorText);
}

int ToolProcess::Wait() {
    if (m_pid < 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgotten once reaped, because the system may give the number to another process; Kill then
    // does nothing.
    m_pid = -1;
    // A child ended by a signal gives 128 plus its number, as in shells: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Only signals; m_pid stays set, so Wait must still reap the child.
void ToolProcess::Terminate() {
    const pid_t pid = m_pid;
    if (pid > 0) {
        kill(pid, SIGKILL);
    }
}

void ToolProcess::Kill() {
    if (m_pid < 0) {
        return;
    }
    kill(m_pid, SIGKILL);
    Wait();
}

std::string RunTool(const std::vector<std::string>& arguments) {
    ToolProcess tool(arguments);
    std::string output = tool.ReadAll();
    const std::string error = tool.ErrorLine();
    const int code = tool.Wait();
    if (code == 0) {
        return output;
    }
    // The child's last error line is the message; without one it reads like "check failed (exit
    // 2)".
    throw std::runtime_error(
        error.empty() ? arguments.front() + " failed (exit " + std::to_string(code) + ")" : error);
}

}  // namespace localplayer

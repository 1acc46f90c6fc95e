#include "ToolProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace lpcli {
namespace {

std::string& Program() {
    static std::string program = "/proc/self/exe";
    return program;
}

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

std::string ReadFrom(int fd, std::size_t limit) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        if (text.size() < limit) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
}

}  // namespace

void ToolProcess::SetProgram(std::string path) { Program() = std::move(path); }

ToolProcess::ToolProcess(const std::vector<std::string>& arguments) {
    int out[2];
    int errors[2];
    MakePipe(out);
    MakePipe(errors);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::vector<std::string> all{Program(), "-q"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, Program().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(errors[1]);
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

std::string ToolProcess::ReadAll(std::size_t limit) { return ReadFrom(m_output, limit); }

std::string ToolProcess::ErrorLine() { return LastLine(ReadFrom(m_errors, 64 << 10)); }

int ToolProcess::Wait() {
    if (m_pid < 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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
    throw std::runtime_error(
        error.empty() ? arguments.front() + " failed (exit " + std::to_string(code) + ")" : error);
}

}  // namespace lpcli

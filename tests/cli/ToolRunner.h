// Runs the built localplayer as a child process with its output in files.
#ifndef LOCALPLAYER_TESTS_CLI_TOOL_RUNNER_H
#define LOCALPLAYER_TESTS_CLI_TOOL_RUNNER_H

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace cli_test {

struct ToolResult {
    int exitCode = -1;  // 128 + the signal for a child ended by one
    std::string out;
    std::string err;
};

class RunningTool {
public:
    // `environment` entries NAME=VALUE are set on top of this process's.
    // Standard output goes to a file, or to `terminal` when it is an open
    // descriptor.
    RunningTool(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int terminal = -1);
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    std::string Output() const;
    // True once standard output holds `text`; waits at most `timeout`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;
    void Signal(int signal) const;
    // Waits for the exit; a child still running after `timeout` is killed
    // and reported with exit code -1.
    ToolResult Finish(std::chrono::milliseconds timeout);

private:
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
};

// Runs to the end with the default environment plus TZ=UTC.
ToolResult RunTool(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {"TZ=UTC"});

// Runs to the end with standard output on a pseudo-terminal, whose output
// comes back in `out`.
ToolResult RunToolOnTerminal(const std::vector<std::string>& arguments);

std::vector<std::string> Lines(const std::string& text);

}  // namespace cli_test

#endif

// Runs the built localplayer as a child process with its output in files.
#ifndef TESTS_CLI_TOOL_RUNNER_H
#define TESTS_CLI_TOOL_RUNNER_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cli_test {

struct ToolResult {
    int exitCode = -1;  // 128 + the signal for a child ended by one
    std::string out;
    std::string err;
    // What the child read through read() and its kind in all, as the
    // system counted it (rchar); -1 where it does not tell.
    long long bytesRead = -1;
};

// Where the child's standard output and standard error go: by default each
// to a file of its own, whose text comes back in ToolResult.
struct Streams {
    std::string outPath;  // a path to open for standard output instead
    int outFd = -1;       // or an open descriptor
    int errFd = -1;       // a descriptor for standard error (a terminal)
};

class RunningTool {
public:
    // `environment` entries NAME=VALUE are set on top of this process's.
    RunningTool(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const Streams& streams = {});
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    // Standard output and standard error so far.
    std::string Output() const;
    // True once standard output or standard error holds `text`; waits at
    // most `timeout`.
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
                   const std::vector<std::string>& environment = {"TZ=UTC"},
                   const Streams& streams = {});

// Runs to the end with standard error on a pseudo-terminal of `columns`
// columns, whose output comes back in `err`.
ToolResult RunToolOnTerminal(const std::vector<std::string>& arguments, int columns = 80);

std::vector<std::string> Lines(const std::string& text);

// The tool's temporary files in dir (".lp-" names), while it writes.
std::vector<std::filesystem::path> TemporariesIn(const std::filesystem::path& dir);

// Waits (generously) until the tool has made a temporary file in dir, and
// returns it; empty when none came.
std::filesystem::path WaitForTemporary(const std::filesystem::path& dir);

}  // namespace cli_test

#endif

// One run of this program's own command (info, check, snapshot, export) as a
// child process, its standard output read through a pipe. Each command is
// made for one run in one process (its console, its interrupt flag, its
// time zone), so the server runs it as the terminal user would; a child is
// also the unit of work that a closed tab kills. Killed and reaped by the
// destructor when still running.
#ifndef TOOLS_LOCALPLAYER_SERVE_TOOL_PROCESS_H
#define TOOLS_LOCALPLAYER_SERVE_TOOL_PROCESS_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace localplayer {

class ToolProcess {
public:
    // Starts the program with `arguments` (the command first), quiet: its
    // standard error holds only errors, kept for ErrorLine unless
    // `dropErrors`: a command whose output is streamed has no one to read
    // them, and a full pipe would stop it. Throws std::runtime_error.
    explicit ToolProcess(const std::vector<std::string>& arguments, bool dropErrors = false);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // The read end of the child's standard output.
    int Output() const { return m_output; }
    // Reads the output to its end; at most `limit` bytes are kept.
    std::string ReadAll(std::size_t limit = 64 << 20);
    // The last line of standard error, once the output has ended.
    std::string ErrorLine();
    // Waits for the end; the exit code, or 128 + the signal.
    int Wait();
    // Ends the child at once (SIGKILL) and reaps it.
    void Kill();
    // Sends SIGKILL from another thread; the one that waits reaps it.
    void Terminate();

    // The program that runs: this one, found once at start.
    static void SetProgram(std::string path);

private:
    std::atomic<pid_t> m_pid{-1};
    int m_output = -1;
    int m_errors = -1;
    std::string m_errorText;
};

// Runs a command to its end: its output, or std::runtime_error with its
// standard error's last line when it fails.
std::string RunTool(const std::vector<std::string>& arguments);

}  // namespace localplayer

#endif

/*
 * Starts the tool with posix_spawn, its output going to files in a directory of its own, and
 * gathers the exit code, texts and read count when it ends. RunningTool owns the child and the
 * directory: the constructor sets up both, Finish reaps the child and reads the files, and the
 * destructor kills a child not yet finished and removes the directory. A positive m_pid marks a
 * child still to be reaped. RunTool and RunToolOnTerminal wrap this for whole runs, and the
 * remaining helpers split text and look for temporary files.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace cli_test {
namespace {

constexpr std::chrono::milliseconds kPoll{20};

// The child's count of bytes read, from /proc while it waits to be reaped.
long long BytesRead(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string field; in >> field;) {
        long long value = 0;
        in >> value;
        if (field == "rchar:") return value;
    }
    return -1;
}

// A file that does not exist gives an empty text, as happens when a stream was sent elsewhere.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The name mixes a random number and the process id, since two runs sharing a directory would
// overwrite each other's output.
std::filesystem::path FreshDirectory() {
    std::random_device seed;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("localplayer-run-" + std::to_string(seed()) + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// This process's environment with the given entries replacing their names.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged(extra);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its "=", so that "TZ=UTC" replaces "TZ=..." but leaves "TZDIR=..." alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra) {
            replaced = replaced || x.rfind(name, 0) == 0;
        }
        if (!replaced) {
            merged.push_back(entry);
        }
    }
    return merged;
}

// The pointers lead into the strings of `texts`, which must neither change nor go away while they
// are in use. The closing null is how posix_spawn finds the end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) {
        pointers.push_back(t.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A child ended by SIGKILL, signal 9, gives 137, as a shell would report it.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

RunningTool::RunningTool(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, const Streams& streams)
    : m_dir(FreshDirectory()) {
    // posix_spawn does not search PATH, so this first entry serves both as the file to start and
    // as argv[0].
    std::vector<std::string> argv = {LOCALPLAYER_TOOL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> extra = environment;
    // No window opens unless a test asks for one with a display of its own.
    if (std::none_of(extra.begin(), extra.end(),
                     [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; })) {
        extra.push_back("DISPLAY=");
    }
    // The seek index cache of a run of its own, unless a test shares one.
    if (std::none_of(extra.begin(), extra.end(),
                     [](const std::string& e) { return e.rfind("XDG_CACHE_HOME=", 0) == 0; })) {
        extra.push_back("XDG_CACHE_HOME=" + (m_dir / "cache").string());
    }
    // Merged only once the defaults are in `extra`, so that they too displace inherited values.
    std::vector<std::string> envp = MergedEnvironment(extra);
    const std::string out = (m_dir / "out").string();
    const std::string err = (m_dir / "err").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A read from standard input meets its end at once instead of waiting on the terminal of the
    // test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A descriptor wins over a path. In either case the "out" file is not made, and the output
    // does not come back in ToolResult.
    if (streams.outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.outFd, 1);
    } else {
        const std::string& path = streams.outPath.empty() ? out : streams.outPath;
        posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    if (streams.errFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.errFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    // Taken only now that both lists are complete; a later push_back could move the strings.
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> env = Pointers(envp);
    const int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly instead of setting errno.
    if (rc != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

RunningTool::~RunningTool() {
    // After Finish m_pid is -1, and kill would take that as every process it may signal. Waiting
    // after the kill leaves no zombie and ensures the child is gone before its directory is
    // removed.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // With an error code remove_all reports a failure there and does not throw out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string RunningTool::Output() const { return ReadAll(m_dir / "out") + ReadAll(m_dir / "err"); }

// The output is searched before the clock is checked, so text already present is found even with a
// timeout of zero.
bool RunningTool::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// To be called only before Finish, which sets m_pid to -1.
void RunningTool::Signal(int signal) const { kill(m_pid, signal); }

// May be called once per child, because it reaps it and forgets its id. On a timeout bytesRead
// stays -1, but the output written until then is still returned.
ToolResult RunningTool::Finish(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool timedOut = false;
    long long bytesRead = -1;
    for (;;) {
        // Ended but not yet reaped: its counts are still there to read.
        siginfo_t info{};
        // With WNOHANG waitid also returns 0 when the child is still running; si_pid then stays 0,
        // which tells the two apart. WNOWAIT leaves the child unreaped, so its /proc entry lasts
        // until BytesRead is done.
        if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid) {
            bytesRead = BytesRead(m_pid);
            waitpid(m_pid, &status, 0);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    // The system may give the id to another process after reaping, so the destructor must not
    // signal it.
    m_pid = -1;
    ToolResult result;
    result.exitCode = timedOut ? -1 : ExitCodeOf(status);
    result.bytesRead = bytesRead;
    result.out = ReadAll(m_dir / "out");
    result.err = ReadAll(m_dir / "err");
    return result;
}

// Passing an environment replaces the default list, TZ=UTC included. The result holds copies of
// the texts, since the directory goes with `tool` on return.
ToolResult RunTool(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const Streams& streams) {
    RunningTool tool(arguments, environment, streams);
    // Generous: under the sanitizers a fast run of a sample takes seconds.
    return tool.Finish(std::chrono::seconds(120));
}

ToolResult RunToolOnTerminal(const std::vector<std::string>& arguments, int columns) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) {
        throw std::runtime_error("cannot open the pseudo-terminal");
    }
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    // Set before the child starts, so that it finds the width from its first look.
    ioctl(terminal, TIOCSWINSZ, &size);
    Streams streams;
    streams.errFd = terminal;
    RunningTool tool(arguments, {"TZ=UTC"}, streams);
    // The child holds the terminal now; reading ends when it closes it, and
    // goes on meanwhile, so that the child never blocks on a full terminal.
    close(terminal);
    std::string out;
    char buffer[4096];
    // On Linux reading the master fails with EIO once the last holder of the terminal is gone; the
    // loop ends on that just as on 0.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    // The timeout counts only from here, after the terminal was closed. Finish finds no "err"
    // file, so the text gathered above takes its place.
    ToolResult result = tool.Finish(std::chrono::seconds(120));
    result.err = out;
    return result;
}

// A final newline adds no empty line, but blank lines between others are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Looks only at the directory itself, not below it, and in no fixed order; a missing directory
// throws.
std::vector<std::filesystem::path> TemporariesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(".lp-")) found.push_back(entry.path());
    }
    return found;
}

std::filesystem::path WaitForTemporary(const std::filesystem::path& dir) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::filesystem::path> found = TemporariesIn(dir);
        if (!found.empty()) return found.front();
        // Much shorter than kPoll, because the temporary file may exist only briefly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

}  // namespace cli_test

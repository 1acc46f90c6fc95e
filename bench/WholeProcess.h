// One whole process of a command, as a user runs it: its wall time and its
// own peak resident memory, its output thrown away.
#ifndef BENCH_WHOLE_PROCESS_H
#define BENCH_WHOLE_PROCESS_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ProcessRun {
    double seconds = 0;
    double peakBytes = 0;
};

// Throws when the command cannot start or does not succeed.
inline ProcessRun RunWholeProcess(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& a : arguments) line += " " + a;
        throw std::runtime_error("failed:" + line);
    }
    // ru_maxrss is in KiB on Linux.
    return {seconds, static_cast<double>(usage.ru_maxrss) * 1024};
}

// The program measured: LOCALPLAYER_BENCH_TOOL, else this build's.
inline std::string ToolUnderTest(const char* built) {
    const char* other = std::getenv("LOCALPLAYER_BENCH_TOOL");
    return other != nullptr ? other : built;
}

}  // namespace bench

#endif

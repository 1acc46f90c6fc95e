// A failure the user can act on, reported as one line: the subject (most
// often the recording's path) and the cause in words.
#ifndef LOCALPLAYER_CLI_COMMAND_ERROR_H
#define LOCALPLAYER_CLI_COMMAND_ERROR_H

#include <stdexcept>
#include <string>

namespace lpcli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
// What shells report for a program ended by SIGINT.
inline constexpr int kExitInterrupted = 130;

class CommandError : public std::runtime_error {
public:
    CommandError(const std::string& subject, const std::string& cause)
        : std::runtime_error(subject + ": " + cause) {}
};

// Arguments that make no sense together; reported like a parse error.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lpcli

#endif

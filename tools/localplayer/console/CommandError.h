// A failure the user can act on, reported as one line: the subject (most
// often the recording's path) and the cause in words.
#ifndef TOOLS_LOCALPLAYER_CONSOLE_COMMAND_ERROR_H
#define TOOLS_LOCALPLAYER_CONSOLE_COMMAND_ERROR_H

#include <string>

#include "MediaError.h"

namespace localplayer {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
// What shells report for a program ended by SIGINT.
inline constexpr int kExitInterrupted = 130;

// The command line's failures are of the media library's kind: one type,
// printed one way, whichever side found it.
using CommandError = MediaError;

// Arguments that make no sense together; reported like a parse error, as
// the media library's RequestError is.
class UsageError : public RequestError {
public:
    using RequestError::RequestError;
};

}  // namespace localplayer

#endif

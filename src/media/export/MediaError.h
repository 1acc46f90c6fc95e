// How the media library's work fails: a cause in words for one line, a
// request that makes no sense, a host that asked to stop, a reader of the
// output that went away. The host decides what to print and how to end.
#ifndef LOCALPLAYER_MEDIA_MEDIA_ERROR_H
#define LOCALPLAYER_MEDIA_MEDIA_ERROR_H

#include <stdexcept>
#include <string>

namespace lpcli {

// The subject (most often the recording's path) and the cause in words.
class MediaError : public std::runtime_error {
public:
    MediaError(const std::string& subject, const std::string& cause)
        : std::runtime_error(subject + ": " + cause) {}
};

// A request that makes no sense whatever the recording holds: a time of no
// accepted form, an end before the start.
class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown where waiting ends because the host's callback asked to stop.
struct Cancelled {};

// Thrown when the reader of the output (a pipe, standard output) went away.
struct ReaderGone {};

}  // namespace lpcli

#endif

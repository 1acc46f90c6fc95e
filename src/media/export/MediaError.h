// How the media library's work fails: a cause in words for one line, a
// request that makes no sense, a host that asked to stop, a reader of the
// output that went away. The host decides what to print and how to end.
#ifndef LOCALPLAYER_MEDIA_EXPORT_MEDIA_ERROR_H
#define LOCALPLAYER_MEDIA_EXPORT_MEDIA_ERROR_H

#include <stdexcept>
#include <string>

namespace localplayer {

// What kind of failure, for a host that answers each in its own way (the C
// interface's result codes); the words say the rest.
enum class MediaFailure {
    Other,
    NullPath,         // no recording named
    UnsupportedFile,  // a name that is no recording's
    NotOpened,        // missing, unreadable, or not a recording of its format
    OutOfRange,       // the times lie outside the recording or hold no frame
    OutputExists,     // the output file is there and may not be replaced
    WriteFailed,      // the output could not be made or written
};

// The subject (most often the recording's path) and the cause in words.
class MediaError : public std::runtime_error {
public:
    MediaError(const std::string& subject, const std::string& cause,
               MediaFailure kind = MediaFailure::Other)
        : std::runtime_error(subject + ": " + cause), m_kind(kind) {}
    MediaFailure Kind() const { return m_kind; }

private:
    MediaFailure m_kind;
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

}  // namespace localplayer

#endif

/*
 * Gives an export one place to write, whether a new file, an existing link, device or FIFO, or
 * standard output. Missing and regular targets are written to a temporary beside them, which
 * Commit moves into place; the others are opened and written directly. The first write error is
 * kept, stops further writes and is thrown by Commit. If Commit is not reached or fails, the
 * destructor discards the temporary, while bytes already sent to a direct target stay there.
 */
#include "OutputFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "MediaError.h"

namespace localplayer {
namespace {

// How often the wait for a FIFO's reader asks whether to stop.
constexpr std::chrono::milliseconds kReaderPoll{50};

std::string ErrnoText(int error) { return std::strerror(error); }

// Errors end up in the returned type instead of an exception, so a missing path simply reads as
// not existing.
std::filesystem::file_status StatusOf(const std::filesystem::path& path, bool followLinks) {
    std::error_code ec;
    return followLinks ? std::filesystem::status(path, ec)
                       : std::filesystem::symlink_status(path, ec);
}

std::FILE* OpenDirect(const std::filesystem::path& path,
                      [[maybe_unused]] const std::function<bool()>& cancelled) {
#if defined(_WIN32)
    return std::fopen(path.string().c_str(), "wb");
#else
    if (!std::filesystem::is_fifo(StatusOf(path, true))) {
        return std::fopen(path.c_str(), "wb");
    }
    // Opening a FIFO blocks until it has a reader; without blocking it fails
    // at once, so the wait can ask whether to stop.
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            // Back to blocking mode: otherwise a full pipe would make writes fail with EAGAIN
            // instead of waiting for the reader.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fdopen(fd, "wb");
        }
        // ENXIO means that the FIFO has no reader yet; other errors end the wait, with errno left
        // for the caller's message.
        if (errno != ENXIO) {
            return nullptr;
        }
        if (cancelled && cancelled()) {
            throw Cancelled{};
        }
        std::this_thread::sleep_for(kReaderPoll);
    }
#endif
}

}  // namespace

// Tells whether two names lead to one file, with "-" equal only to itself.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") {
        return a == b;
    }
    std::error_code ec;
    // This finds links to the same file but needs existing files. For an output not yet made, the
    // resolved paths are compared, so that "out/../a.mp4" equals "a.mp4".
    if (std::filesystem::equivalent(a, b, ec)) {
        return true;
    }
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

OutputFile::OutputFile(std::filesystem::path target, bool overwrite,
                       std::function<bool()> cancelled)
    : m_target(std::move(target)),
      m_overwrite(overwrite),
      m_toStdout(m_target == "-"),
      m_cancelled(std::move(cancelled)) {
    if (m_toStdout) {
        m_file = stdout;
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return;
    }
    // Links are followed here, so a link to an existing regular file is refused without overwrite
    // too. Devices and FIFOs pass, as writing to them replaces no file.
    const auto followed = StatusOf(m_target, true);
    if (std::filesystem::is_regular_file(followed) && !overwrite) {
        throw MediaError(m_target.string(), "exists; -y replaces it", MediaFailure::OutputExists);
    }
    Open();
}

std::string OutputFile::Name() const { return m_toStdout ? "standard output" : m_target.string(); }

void OutputFile::Open() {
    // A link is written through, so that it stays a link.
    const auto own = StatusOf(m_target, false);
    // The link itself is examined, so even one whose target is missing counts as existing and goes
    // to OpenDirect.
    if (!std::filesystem::exists(own) || std::filesystem::is_regular_file(own)) {
        // Beside the target, so that the final rename stays on one file system.
        try {
            m_temporary.emplace(m_target.string());
        } catch (const std::system_error& error) {
            throw MediaError(m_target.string(),
                             "cannot create output file: " + error.code().message(),
                             MediaFailure::WriteFailed);
        }
        // The stream belongs to m_temporary, so it must not be closed through m_file.
        m_file = m_temporary->Stream();
        return;
    }
    m_file = OpenDirect(m_target, m_cancelled);
    if (m_file == nullptr) {
        throw MediaError(m_target.string(), "cannot create output file: " + ErrnoText(errno),
                         MediaFailure::WriteFailed);
    }
}

OutputFile::~OutputFile() {
    if (!m_committed) {
        Discard();
    }
}

void OutputFile::Fail(int error) {
    // A broken pipe is marked apart, so that ThrowFailure can throw ReaderGone in place of a
    // MediaError.
    m_readerGone = error == EPIPE;
    m_failure = "cannot write output file: " + ErrnoText(error);
    m_failed = true;
}

bool OutputFile::Write(const void* data, std::size_t length) {
    if (m_failed) {
        return false;
    }
    // Cleared so that a stale value is not taken for the cause. The stream buffers, so an error
    // may first show in a later write or in Commit.
    errno = 0;
    if (length > 0 && std::fwrite(data, 1, length, m_file) != length) {
        Fail(errno);
        return false;
    }
    // Counts bytes accepted, not the file's size: those rewritten after a Seek count again.
    m_written += length;
    return true;
}

bool OutputFile::Seek(std::int64_t offset, int whence) {
    if (m_failed || !Seekable()) {
        return false;
    }
#if defined(_WIN32)
    return _fseeki64(m_file, offset, whence) == 0;
#else
    return fseeko(m_file, static_cast<off_t>(offset), whence) == 0;
#endif
}

bool OutputFile::Seekable() const {
    if (m_file == nullptr) {
        return false;
    }
#if defined(_WIN32)
    // Asks for the current offset without moving it; pipes fail this.
    return _telli64(_fileno(m_file)) >= 0;
#else
    return lseek(fileno(m_file), 0, SEEK_CUR) >= 0;
#endif
}

std::int64_t OutputFile::Position() const {
    if (m_file == nullptr) {
        return -1;
    }
#if defined(_WIN32)
    return _ftelli64(m_file);
#else
    return ftello(m_file);
#endif
}

void OutputFile::Commit() {
    if (m_failed) {
        ThrowFailure();
    }
    if (m_temporary) {
        CommitTemporary();
        return;
    }
    errno = 0;
    // Standard output is only flushed, since the process owns it. Either call can report the
    // failure of bytes still buffered.
    const bool written = m_toStdout ? std::fflush(m_file) == 0 : std::fclose(m_file) == 0;
    // Cleared before the result is checked: after fclose the stream is gone even on failure, and
    // Discard must not close it again.
    m_file = nullptr;
    if (!written) {
        Fail(errno);
        ThrowFailure();
    }
    m_committed = true;
}

void OutputFile::CommitTemporary() {
    m_file = nullptr;
    // Closing comes before the move, so a file whose last bytes failed to arrive never takes the
    // target's name.
    if (const std::error_code closed = m_temporary->Close()) {
        Fail(closed.value());
        ThrowFailure();
    }
    const std::error_code moved = m_temporary->MoveInPlace(m_overwrite);
    // Without overwrite the move itself refuses an existing target, which covers a file created
    // after the constructor's check.
    if (moved == std::errc::file_exists) {
        throw MediaError(m_target.string(), "appeared meanwhile and is kept; -y replaces it",
                         MediaFailure::OutputExists);
    }
    if (moved) {
        throw MediaError(m_target.string(), "cannot move output file in place: " + moved.message(),
                         MediaFailure::WriteFailed);
    }
    m_committed = true;
}

void OutputFile::ThrowFailure() const {
    if (m_readerGone) {
        throw ReaderGone{};
    }
    throw MediaError(Name(), m_failure, MediaFailure::WriteFailed);
}

// Runs for outputs not committed, including after a failed Commit, where m_file is already null.
void OutputFile::Discard() {
    if (m_temporary) {
        // Closes and removes our own file, and nothing else.
        m_temporary.reset();
    } else if (m_file != nullptr && !m_toStdout) {
        std::fclose(m_file);
    }
    m_file = nullptr;
}

}  // namespace localplayer

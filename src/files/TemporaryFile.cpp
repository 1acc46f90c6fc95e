/*
 * Creates a uniquely named file beside a target path, gives the caller a stdio stream on it, and
 * in the end renames it to the target or deletes it. The constructor picks the name, creates the
 * file and wraps its descriptor; MoveInPlace closes the stream through Close before it renames.
 * Two members carry the state between them: a null m_stream means that the stream is already
 * closed, and m_moved tells the destructor to leave the old name alone.
 */
#include "TemporaryFile.h"

#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace {

// Names tried before giving up; each collision is one in 2^64.
constexpr int kAttempts = 64;

std::error_code Errno(int error) { return {error, std::generic_category()}; }

// The target's directory with its separator, or nothing for the current one.
std::string DirectoryOf(const std::string& target) {
#if defined(_WIN32)
    // A colon ends the directory too: C:clip.mp4 gives C:, so the temporary file stays on the
    // target's drive.
    const std::size_t slash = target.find_last_of("/\\:");
#else
    const std::size_t slash = target.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

std::string FreshName() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device source;
    std::uint64_t bits = (std::uint64_t{source()} << 32) ^ source();
    std::string name = ".lp-";
    // Sixteen steps of four bits use up all 64, lowest first; leading zeros are kept, so every
    // name has 20 characters.
    for (int i = 0; i < 16; ++i, bits >>= 4) name += kDigits[bits & 15];
    return name;
}

// O_EXCL with O_CREAT fails on any existing name, a link included.
int CreateExclusively(const std::string& path) {
#if defined(_WIN32)
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
#else
    // The umask still narrows 0666, so the target ends up with the permissions of an ordinarily
    // created file.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

std::FILE* StreamOf(int fd) {
#if defined(_WIN32)
    return _fdopen(fd, "wb");
#else
    return fdopen(fd, "wb");
#endif
}

void RemoveFile(const std::string& path) {
#if defined(_WIN32)
    _unlink(path.c_str());
#else
    unlink(path.c_str());
#endif
}

#if defined(_WIN32)
std::error_code Move(const std::string& from, const std::string& to, bool replace) {
    if (MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return std::make_error_code(std::errc::file_exists);
    }
    return {static_cast<int>(error), std::system_category()};
}
#else
// Where the file system cannot rename without replacing, a hard link is
// made instead: it too fails on an existing name.
std::error_code MoveWithoutReplacing(const std::string& from, const std::string& to) {
#if defined(__linux__)
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // These three mean that the call or its flag is not supported, so the hard link below is
    // tried; any other error, EEXIST among them, is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Errno(errno);
#endif
    if (link(from.c_str(), to.c_str()) != 0) return Errno(errno);
    unlink(from.c_str());
    return {};
}

std::error_code Move(const std::string& from, const std::string& to, bool replace) {
    if (!replace) return MoveWithoutReplacing(from, to);
    return rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : Errno(errno);
}
#endif

}  // namespace

TemporaryFile::TemporaryFile(std::string target) : m_target(std::move(target)) {
    const std::string directory = DirectoryOf(m_target);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = directory + FreshName();
        const int fd = CreateExclusively(path);
        if (fd < 0) {
            // Only a taken name is worth another try; a missing directory or a denied permission
            // would fail for each name.
            if (errno == EEXIST) continue;
            throw std::system_error(Errno(errno));
        }
        m_stream = StreamOf(fd);
        if (m_stream == nullptr) {
            // Saved first, as closing and removing the file may overwrite errno. The destructor
            // does not run for a constructor that throws, so both steps are undone here.
            const int error = errno;
#if defined(_WIN32)
            _close(fd);
#else
            close(fd);
#endif
            RemoveFile(path);
            throw std::system_error(Errno(error));
        }
        m_path = std::move(path);
        return;
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists));
}

TemporaryFile::~TemporaryFile() {
    // Closed before the removal because Windows does not normally delete a file that is still
    // open.
    if (m_stream != nullptr) std::fclose(m_stream);
    if (!m_moved) RemoveFile(m_path);
}

std::error_code TemporaryFile::Close() {
    if (m_stream == nullptr) return {};
    // Cleared so that a failure which sets no errno shows as 0 and is reported as EIO, not as
    // success.
    errno = 0;
    const bool flushed = std::fflush(m_stream) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(m_stream) == 0;
    const int closeError = errno;
    m_stream = nullptr;
    if (!flushed) return Errno(flushError != 0 ? flushError : EIO);
    if (!closed) return Errno(closeError != 0 ? closeError : EIO);
    return {};
}

std::error_code TemporaryFile::MoveInPlace(bool replace) {
    if (m_moved) return {};
    if (const std::error_code closed = Close()) return closed;
    const std::error_code moved = Move(m_path, m_target, replace);
    if (!moved) m_moved = true;
    return moved;
}

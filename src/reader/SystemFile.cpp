// 64-bit positions on every platform: pread and pwrite on POSIX systems; on
// Windows reads at an explicit offset and the C runtime's descriptor calls
// with 64-bit seeks for writes.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif

#include "reader/SystemFile.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)

// _O_NOINHERIT keeps child processes from getting the descriptor. Reading is the fallback when
// write is unset; Open has already refused a mode with neither.
int OpenFlags(const FileOpenMode& mode) {
    int flags = _O_BINARY | _O_NOINHERIT;
    flags |= mode.read && mode.write ? _O_RDWR : (mode.write ? _O_WRONLY : _O_RDONLY);
    if (mode.create) flags |= _O_CREAT;
    if (mode.truncate) flags |= _O_TRUNC;
    if (mode.append) flags |= _O_APPEND;
    return flags;
}

int OpenShared(const char* path, const FileOpenMode& mode) {
    // Deny none: the recorder may go on writing the file we read.
    return _sopen(path, OpenFlags(mode), _SH_DENYNO, _S_IREAD | _S_IWRITE);
}

#else

int OpenFlags(const FileOpenMode& mode) {
    int flags = O_CLOEXEC;
    flags |= mode.read && mode.write ? O_RDWR : (mode.write ? O_WRONLY : O_RDONLY);
    if (mode.create) flags |= O_CREAT;
    if (mode.truncate) flags |= O_TRUNC;
    if (mode.append) flags |= O_APPEND;
    return flags;
}

int OpenShared(const char* path, const FileOpenMode& mode) {
    int descriptor = -1;
    // A signal can interrupt open, which says nothing about the file, so the call is repeated; any
    // other error ends the loop with -1. The 0666 is narrowed by the umask and matters only when
    // O_CREAT makes the file.
    do {
        descriptor = ::open(path, OpenFlags(mode), 0666);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

#endif

}  // namespace

// The former file is closed before the arguments are checked, so a refused call also leaves the
// object closed. m_append is kept because WriteAt picks its way of writing by it.
bool SystemFile::Open(const char* path, const FileOpenMode& mode) {
    Close();
    if (path == nullptr || !(mode.read || mode.write)) return false;
    m_descriptor = OpenShared(path, mode);
    m_append = mode.append;
    return m_descriptor >= 0;
}

bool SystemFile::OpenDuplicate(const SystemFile& other) {
    Close();
    if (other.m_descriptor < 0) return false;
#if defined(_WIN32)
    // DuplicateHandle rather than _dup, whose copy child processes inherit.
    const auto source = reinterpret_cast<HANDLE>(_get_osfhandle(other.m_descriptor));
    HANDLE copy = nullptr;
    if (source == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return false;
    }
    // From here on the new descriptor owns the handle, and _close releases both. Only when no
    // descriptor could be made must the copy be closed by hand, or it would leak.
    m_descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_BINARY);
    if (m_descriptor < 0) CloseHandle(copy);
#else
    // Marks the new descriptor close-on-exec in the same call. It shares the open file's status
    // flags, O_APPEND among them, which the copied m_append matches.
    m_descriptor = ::fcntl(other.m_descriptor, F_DUPFD_CLOEXEC, 0);
#endif
    m_append = other.m_append;
    return m_descriptor >= 0;
}

// May be called repeatedly: the -1 left behind keeps a later Open or the destructor from closing a
// number that the system may have given to another file since.
void SystemFile::Close() {
    if (m_descriptor < 0) return;
#if defined(_WIN32)
    _close(m_descriptor);
#else
    ::close(m_descriptor);
#endif
    m_descriptor = -1;
}

#if defined(_WIN32)

// A descriptor and its duplicates share one system file position, which a
// read at an explicit offset does not rely on.
int SystemFile::ReadAt(std::int64_t position, char* buffer, int length) {
    if (m_descriptor < 0 || position < 0 || length < 0) return -1;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(m_descriptor));
    if (handle == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED at{};
    // The position goes in as two 32-bit halves: 5 GiB, 0x140000000, becomes Offset 0x40000000 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
    DWORD got = 0;
    if (!ReadFile(handle, buffer, static_cast<DWORD>(length), &got, &at)) {
        // With an explicit offset, a read that starts at the end fails with this error instead of
        // giving 0 bytes; it is turned into the 0 that stands for the end.
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int>(got);
}

// The second read starts only when the first buffer is full, so the bytes counted have no gap; if
// it fails, the bytes of the first are still reported.
int SystemFile::ReadAt(std::int64_t position, char* first, int firstLength, char* second,
                       int secondLength) {
    const int got = ReadAt(position, first, firstLength);
    if (got < firstLength || secondLength <= 0) return got;
    const int more = ReadAt(position + got, second, secondLength);
    return more < 0 ? got : got + more;
}

int SystemFile::WriteAt(std::int64_t position, const char* data, int length, std::int64_t& end) {
    if (m_descriptor < 0 || position < 0 || length < 0) return -1;
    // An appending descriptor needs no seek, as the runtime moves to the end before each write.
    // Otherwise a failed seek must stop here, or the bytes would land elsewhere.
    if (!m_append && _lseeki64(m_descriptor, position, SEEK_SET) != position) return -1;
    const int written = _write(m_descriptor, data, static_cast<unsigned>(length));
    const std::int64_t after = _lseeki64(m_descriptor, 0, SEEK_CUR);
    if (written < 0 || after < 0) return -1;
    end = after;
    return written;
}

std::int64_t SystemFile::Size() {
    if (m_descriptor < 0) return -1;
    return _filelengthi64(m_descriptor);
}

bool SystemFile::Identify(FileIdentity& identity) {
    if (m_descriptor < 0) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(m_descriptor));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
        return false;
    }
    // FILETIME counts 100 ns from 1601.
    constexpr std::uint64_t kTicksTo1970 = 116444736000000000ULL;
    // Ticks of 116444736010000000 lie 10000000 past 1970; times 100 that makes 1000000000 ns, one
    // second.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    identity = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow),
                static_cast<std::int64_t>(ticks - kTicksTo1970) * 100};
    return true;
}

#else

// Only an interrupted call is repeated; a short read, as near the end of the file, is returned
// with its real count.
int SystemFile::ReadAt(std::int64_t position, char* buffer, int length) {
    if (m_descriptor < 0 || position < 0 || length < 0) return -1;
    ssize_t got = -1;
    do {
        got = ::pread(m_descriptor, buffer, static_cast<size_t>(length), position);
    } while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

// preadv fills first before it touches second. With lengths 100 and 200, a result of 150 means
// that first is full and second holds 50 bytes.
int SystemFile::ReadAt(std::int64_t position, char* first, int firstLength, char* second,
                       int secondLength) {
    if (m_descriptor < 0 || position < 0 || firstLength < 0 || secondLength < 0) return -1;
    iovec parts[2] = {{first, static_cast<size_t>(firstLength)},
                      {second, static_cast<size_t>(secondLength)}};
    ssize_t got = -1;
    do {
        got = ::preadv(m_descriptor, parts, 2, position);
    } while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

int SystemFile::WriteAt(std::int64_t position, const char* data, int length, std::int64_t& end) {
    if (m_descriptor < 0 || position < 0 || length < 0) return -1;
    ssize_t written = -1;
    do {
        // pwrite ignores the position of an appending file on Linux; write
        // states the intent.
        written = m_append ? ::write(m_descriptor, data, static_cast<size_t>(length))
                           : ::pwrite(m_descriptor, data, static_cast<size_t>(length), position);
    } while (written < 0 && errno == EINTR);
    if (written < 0) return -1;
    // An appending write lands wherever the end is at that moment, so the system's position tells
    // where it stopped. Otherwise a short write counts as far as it got: 300 of 500 bytes at 1000
    // end at 1300.
    end = m_append ? ::lseek(m_descriptor, 0, SEEK_CUR) : position + written;
    return end < 0 ? -1 : static_cast<int>(written);
}

std::int64_t SystemFile::Size() {
    struct stat status {};
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

bool SystemFile::Identify(FileIdentity& identity) {
    struct stat status {};
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0) return false;
    // The seconds are widened before the multiplication, which would overflow a 32-bit time_t; 2 s
    // and 5 ns give 2000000005.
    identity = {
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    return true;
}

#endif

// A temporary file of our own in a target's directory. Its name is fresh
// (".lp-" and 16 random hexadecimal digits, whatever the target's length),
// and it is created exclusively: never through a link, never over a file
// that exists. Moving it in place is one rename, so the target is always
// either what it was or this whole file. Only this file is ever removed:
// the destructor removes it unless it was moved. Paths are the platform's
// narrow ones (UTF-8 on Linux, the ANSI code page on Windows).
#ifndef LOCALPLAYER_FILES_TEMPORARY_FILE_H
#define LOCALPLAYER_FILES_TEMPORARY_FILE_H

#include <cstdio>
#include <string>
#include <system_error>

class TemporaryFile {
public:
    // Throws std::system_error when no such file can be created there.
    explicit TemporaryFile(std::string target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Open for binary writing until Close or MoveInPlace.
    std::FILE* Stream() const { return m_stream; }
    const std::string& Path() const { return m_path; }
    const std::string& Target() const { return m_target; }

    // Flushes and closes the stream; the error of the first failure.
    std::error_code Close();
    // Closes, then renames the file to the target. With replace false an
    // existing target (also one that appeared since) stays, and the result
    // is std::errc::file_exists.
    std::error_code MoveInPlace(bool replace);

private:
    std::string m_target;
    std::string m_path;
    std::FILE* m_stream = nullptr;
    bool m_moved = false;
};

#endif

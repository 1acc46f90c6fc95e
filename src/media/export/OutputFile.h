// An output file that appears complete or not at all: bytes go to a
// temporary file of our own beside the target, moved over it by Commit in
// one rename. Without a Commit the temporary file is removed. A target that exists and is no
// plain file (a device, a pipe) is written directly, since a rename would
// put a plain file in its place; "-" is standard output. An existing plain
// file is replaced only when allowed. Write runs on one other thread (the
// player's worker, or a write-behind one) while the main thread reads the
// counters.
#ifndef LOCALPLAYER_MEDIA_EXPORT_OUTPUT_FILE_H
#define LOCALPLAYER_MEDIA_EXPORT_OUTPUT_FILE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TemporaryFile.h"

namespace localplayer {

// True when both name one file, or "-" both; also for a file not made yet.
bool SameFile(const std::string& a, const std::string& b);

class OutputFile {
public:
    // Throws MediaError naming the target when the file cannot be made or
    // exists and `overwrite` is false, Cancelled when `cancelled` ends the
    // wait for a FIFO's reader (without it the wait goes on).
    OutputFile(std::filesystem::path target, bool overwrite, std::function<bool()> cancelled = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False once any write has failed; later writes are dropped.
    bool Write(const void* data, std::size_t length);
    // Moves the write position as fseek does (SEEK_SET, SEEK_CUR, SEEK_END),
    // for containers that fill in sizes once they are known. False for
    // standard output and pipes, and once a write has failed.
    bool Seek(std::int64_t offset, int whence);
    // A plain file or standard output that is one: Seek works.
    bool Seekable() const;
    // The position that the next Write writes at; -1 when unknown.
    std::int64_t Position() const;
    bool Failed() const { return m_failed.load(); }
    // The failure was a reader that went away (EPIPE).
    bool ReaderWentAway() const { return m_readerGone.load(); }
    std::uint64_t BytesWritten() const { return m_written.load(); }
    // The cause of the first failure in words.
    const std::string& Failure() const { return m_failure; }
    const std::filesystem::path& Target() const { return m_target; }
    // "standard output" for "-".
    std::string Name() const;
    // Throws MediaError when the data cannot be flushed or moved in place,
    // also when the target appeared meanwhile and may not be replaced,
    // ReaderGone when the reader of a pipe went away.
    void Commit();

private:
    void Open();
    void CommitTemporary();
    void Discard();
    void Fail(int error);
    // ReaderGone for EPIPE, MediaError otherwise.
    [[noreturn]] void ThrowFailure() const;

    std::filesystem::path m_target;
    bool m_overwrite;
    std::optional<TemporaryFile> m_temporary;  // none when writing the target directly
    bool m_toStdout = false;
    std::function<bool()> m_cancelled;
    std::FILE* m_file = nullptr;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_readerGone{false};
    bool m_committed = false;
    std::atomic<std::uint64_t> m_written{0};
    std::string m_failure;
};

}  // namespace localplayer

#endif

// Byte-level access to one file through a read buffer of its own. The class
// keeps the file position itself: a seek that lands inside the buffered
// bytes costs no system call, and a read beyond them refills once.
// Positions are 64-bit inside; the int members report a position that does
// not fit in 32 bits as -1. Used by one thread at a time.
#ifndef LOCALPLAYER_READER_BASE_FILE_IO_H
#define LOCALPLAYER_READER_BASE_FILE_IO_H

#include <cstdint>
#include <cstring>
#include <memory>

#include "reader/SystemFile.h"

// Open flags; each sets one standard open mode.
constexpr int FILE_IO_READ = 0x1;
constexpr int FILE_IO_WRITE = 0x10;
constexpr int FILE_IO_BINARY = 0x100;
constexpr int FILE_IO_APPEND = 0x1000;
constexpr int FILE_IO_ATEND = 0x10000;
constexpr int FILE_IO_TRUNCATE = 0x100000;

// Seek origins. Note that END is 1 and CURRENT is 2.
constexpr int FILE_IO_BEGIN = 0;
constexpr int FILE_IO_END = 1;
constexpr int FILE_IO_CURRENT = 2;

class BaseFile_IO {
public:
    // The most the buffer holds; reads at least this long bypass it.
    static constexpr int kBufferBytes = 256 * 1024;
    // What a refill reads after a jump; sequential refills double it.
    static constexpr int kFirstRefillBytes = 64;
    // Reading through this many bytes costs less than a system call to jump
    // them (a page from the page cache against a pread, measured here).
    static constexpr int kReadThroughBytes = 4096;
    // What a read that bypasses the buffer fetches beyond itself into it:
    // the next record's header and the start of its payload.
    static constexpr int kReadAheadBytes = 4 * 1024;
    // The system's page: the bytes of a refill start in the buffer at the
    // page offset that they have in the file.
    static constexpr int kPageBytes = 4096;
    // Copies shorter than this never take the C library's string-move path.
    static constexpr int kPlainCopyBytes = 2048;
    // Zero bytes after lent bytes: FFmpeg's input padding.
    static constexpr int kLoanPadding = 64;

    BaseFile_IO() = default;
    BaseFile_IO(const BaseFile_IO&) = delete;
    BaseFile_IO& operator=(const BaseFile_IO&) = delete;
    virtual ~BaseFile_IO() = default;

    // Reads and writes an existing file, in binary mode.
    bool Open(const char* path);
    // Mode built from the FILE_IO_* flags.
    bool Open(const char* path, int flags);
    // The file that other has open, at position 0 with a buffer of its own.
    bool OpenDuplicate(const BaseFile_IO& other);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    // Bytes actually read; a short read enters the failed state.
    int Read(char* buffer, int length) {
        // Inline for the bytes already buffered: a frame record at a time.
        const char* buffered = Peek(length);
        if (buffered == nullptr) return ReadBeyondBuffer(buffer, length);
        if (buffer == nullptr) return 0;
        CopyBytes(buffer, buffered, length);
        m_position += length;
        return length;
    }
    // The next length bytes where the buffer already holds them all, else
    // null; reads nothing and keeps the position. Valid until the next call.
    const char* Peek(int length) const {
        // Bytes are buffered only while the file is open.
        if (length <= 0 || m_failed) return nullptr;
        const std::int64_t offset = m_position - m_bufferStart;
        if (offset < 0 || offset > m_bufferLength - length) return nullptr;
        return m_bufferData + offset;
    }
    // The next length bytes in the buffer, refilled from the position when
    // it does not hold them all; null when they are more than the buffer
    // holds or the file ends before. Keeps the position.
    const char* Hold(int length) {
        if (const char* buffered = Peek(length)) return buffered;
        return RefillToHold(length);
    }
    // The length bytes at start, held as Hold does, followed by kLoanPadding
    // zero bytes, with the position after them; null, with the position at
    // start, when Hold would fail. The bytes that the zeros replace come
    // back at EndLoan, which the owner calls before it reads on; a refill
    // and a close end the loan too.
    const char* Lend(std::int64_t start, int length);
    void EndLoan() {
        if (m_loanEnd != nullptr) ReturnLoan();
    }
    // Distance the write position moved.
    int Write(const char* data, int length);
    // Begin and end: the resulting position (-1 in the failed state);
    // current: the distance actually moved; any other origin: no move,
    // the current position.
    int Seek(int offset, int origin);
    int Tell();
    // The length of the file; keeps the position.
    int GetSize();

    // The same with 64-bit positions, for files of any size.
    std::int64_t Seek64(std::int64_t offset, int origin);
    // Moves to an absolute position also after a failed read, such as one at
    // the end of the file; false when the file is closed or position is negative.
    bool Reposition(std::int64_t position);
    // Inline: the pump asks for every record's position.
    std::int64_t Tell64() const { return m_failed || !m_file.IsOpen() ? -1 : m_position; }
    std::int64_t GetSize64();
    // The length of the open file, also in the failed state, which it
    // neither enters nor leaves; -1 when it cannot tell.
    std::int64_t CurrentSize() { return m_file.IsOpen() ? m_file.Size() : -1; }
    bool Identify(FileIdentity& identity) { return m_file.Identify(identity); }
    // Exactly length bytes at position, past the buffer and whatever the
    // failed state; false when the file holds fewer.
    bool ReadExactlyAt(std::int64_t position, char* buffer, int length) {
        return m_file.ReadAt(position, buffer, length) == length;
    }

private:
    struct OpenRequest;
    bool OpenWith(const char* path, const OpenRequest& request);
    bool Usable();
    int ReadBeyondBuffer(char* buffer, int length);
    void MoveTo(std::int64_t position);
    int TakeBuffered(char* buffer, int length);
    bool Refill(int wanted);
    const char* RefillToHold(int length);
    void ReturnLoan();
    // Some processors' string moves, which the system and the C library use
    // for long copies, run many times slower when the target lies 1 to 63
    // bytes past the source's offset in its 4 KiB page.
    static bool Aliased(std::uintptr_t to, std::uintptr_t from) {
        const std::uintptr_t distance = (to - from) % kPageBytes;
        return distance != 0 && distance < 64;
    }
    static void CopyBytes(char* to, const char* from, int length) {
        // The test keeps the length of the plain copy unknown to the
        // compiler, which would otherwise expand it inline as a string move.
        if (length >= kPlainCopyBytes &&
            Aliased(reinterpret_cast<std::uintptr_t>(to), reinterpret_cast<std::uintptr_t>(from))) {
            CopyInBlocks(to, from, length);
        } else {
            std::memcpy(to, from, static_cast<std::size_t>(length));
        }
    }
    static void CopyInBlocks(char* to, const char* from, int length);
    bool EnsureBuffer();
    char* BufferFor(std::int64_t position) const;
    bool CanReadDirect(const char* buffer) const;
    int ReadDirect(char* buffer, int length);
    void DropBuffer();

    SystemFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::int64_t m_position = 0;
    // The buffer holds the file's bytes from m_bufferStart on, at m_bufferData.
    char* m_bufferData = nullptr;
    std::int64_t m_bufferStart = 0;
    int m_bufferLength = 0;
    int m_refillBytes = kFirstRefillBytes;
    bool m_failed = false;
    // Where the zeros after lent bytes lie, and the bytes they replace.
    char* m_loanEnd = nullptr;
    int m_loanSaved = 0;
    char m_loanBytes[kLoanPadding] = {};
};

#endif

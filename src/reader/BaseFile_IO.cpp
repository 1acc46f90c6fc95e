#include "reader/BaseFile_IO.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Positions beyond the signed 32-bit range are not representable as int.
int ToInt32Position(std::int64_t position) {
    if (position < 0 || position > kInt32Max) return -1;
    return static_cast<int>(position);
}

int ToInt32Distance(std::int64_t distance) {
    return static_cast<int>(std::clamp(distance, kInt32Min, kInt32Max));
}

}  // namespace

// The standard open modes that the flags stand for.
struct BaseFile_IO::OpenRequest {
    bool in = false;
    bool out = false;
    bool truncate = false;
    bool append = false;
    bool atEnd = false;

    static OpenRequest FromFlags(int flags) {
        OpenRequest request;
        request.in = (flags & FILE_IO_READ) != 0;
        request.out = (flags & FILE_IO_WRITE) != 0;
        request.append = (flags & FILE_IO_APPEND) != 0;
        request.atEnd = (flags & FILE_IO_ATEND) != 0;
        request.truncate = (flags & FILE_IO_TRUNCATE) != 0;
        return request;
    }

    // The combinations a standard file stream accepts, as fopen modes:
    // r, r+, w, a, w+, a+. Anything else fails to open.
    bool ToMode(FileOpenMode& mode) const {
        const int key = (in ? 1 : 0) | (out ? 2 : 0) | (truncate ? 4 : 0) | (append ? 8 : 0);
        switch (key) {
            case 1:  // r
                mode = {true, false, false, false, false};
                return true;
            case 1 | 2:  // r+
                mode = {true, true, false, false, false};
                return true;
            case 2:
            case 2 | 4:  // w
                mode = {false, true, true, true, false};
                return true;
            case 8:
            case 2 | 8:  // a
                mode = {false, true, true, false, true};
                return true;
            case 1 | 2 | 4:  // w+
                mode = {true, true, true, true, false};
                return true;
            case 1 | 8:
            case 1 | 2 | 8:  // a+
                mode = {true, true, true, false, true};
                return true;
            default:
                return false;
        }
    }
};

bool BaseFile_IO::Open(const char* path) {
    OpenRequest request;
    request.in = true;
    request.out = true;
    return OpenWith(path, request);
}

bool BaseFile_IO::Open(const char* path, int flags) {
    return OpenWith(path, OpenRequest::FromFlags(flags));
}

bool BaseFile_IO::OpenWith(const char* path, const OpenRequest& request) {
    if (path == nullptr) return false;
    m_file.Close();
    DropBuffer();
    m_position = 0;
    FileOpenMode mode;
    if (!request.ToMode(mode) || !m_file.Open(path, mode)) {
        m_failed = true;
        return false;
    }
    m_failed = false;
    if (request.atEnd) {
        const std::int64_t size = m_file.Size();
        if (size < 0) {
            m_file.Close();
            m_failed = true;
            return false;
        }
        m_position = size;
    }
    return true;
}

bool BaseFile_IO::OpenDuplicate(const BaseFile_IO& other) {
    DropBuffer();
    m_position = 0;
    m_failed = !m_file.OpenDuplicate(other.m_file);
    return !m_failed;
}

void BaseFile_IO::Close() {
    if (!m_file.IsOpen()) m_failed = true;
    m_file.Close();
    DropBuffer();
    m_buffer.reset();
}

bool BaseFile_IO::Usable() {
    if (!m_file.IsOpen()) m_failed = true;
    return !m_failed;
}

void BaseFile_IO::DropBuffer() {
    EndLoan();
    m_bufferStart = 0;
    m_bufferLength = 0;
    m_refillBytes = kFirstRefillBytes;
}

int BaseFile_IO::ReadBeyondBuffer(char* buffer, int length) {
    if (buffer == nullptr || length <= 0) return 0;
    if (!Usable()) return 0;
    int done = TakeBuffered(buffer, length);
    while (done < length) {
        const int wanted = length - done;
        const int got = wanted >= kBufferBytes && CanReadDirect(buffer + done)
                            ? ReadDirect(buffer + done, wanted)
                        : Refill(std::min(wanted, kBufferBytes))
                            ? TakeBuffered(buffer + done, wanted)
                            : 0;
        if (got <= 0) break;
        done += got;
    }
    // The end of the file is reported this way too.
    if (done < length) m_failed = true;
    return done;
}

int BaseFile_IO::TakeBuffered(char* buffer, int length) {
    const std::int64_t offset = m_position - m_bufferStart;
    if (offset < 0 || offset >= m_bufferLength) return 0;
    const int count = std::min(length, m_bufferLength - static_cast<int>(offset));
    CopyBytes(buffer, m_bufferData + offset, count);
    m_position += count;
    return count;
}

// Sequential reading (a refill at or just after the buffered bytes) reads
// ever larger blocks; after a jump it reads little, so that walking headers
// far apart does not read the bytes between them.
bool BaseFile_IO::EnsureBuffer() {
    if (m_buffer == nullptr) {
        // Not zeroed: only the pages that reads reach get touched.
        // Room for the zeros after bytes lent at the buffer's end too.
        m_buffer.reset(new (std::nothrow) char[kBufferBytes + 2 * kPageBytes + kLoanPadding]);
    }
    return m_buffer != nullptr;
}

// Where a refill from position puts its bytes: at their page offset in the
// file, so that the system copies whole aligned pages.
char* BaseFile_IO::BufferFor(std::int64_t position) const {
    const auto base = reinterpret_cast<std::uintptr_t>(m_buffer.get());
    const std::uintptr_t pageStart = (base + kPageBytes - 1) & ~std::uintptr_t{kPageBytes - 1};
    return reinterpret_cast<char*>(pageStart) + position % kPageBytes;
}

// Short fixed copies compile to vector moves, which do not slow down.
void BaseFile_IO::CopyInBlocks(char* to, const char* from, int length) {
    const auto size = static_cast<std::size_t>(length);
    constexpr std::size_t kBlock = 64;
    std::size_t done = 0;
    for (; done + kBlock <= size; done += kBlock) std::memcpy(to + done, from + done, kBlock);
    std::memcpy(to + done, from + done, size - done);
}

// A read straight into such memory takes the buffer's way instead, which the
// system fills at the file's own page offsets.
bool BaseFile_IO::CanReadDirect(const char* buffer) const {
    return !Aliased(reinterpret_cast<std::uintptr_t>(buffer),
                    static_cast<std::uintptr_t>(m_position));
}

// A refill from inside the buffered bytes, for bytes that would straddle
// its end, counts as sequential; so does one that passes fewer bytes than
// a system call costs to read (a walk over records of a few hundred bytes).
bool BaseFile_IO::Refill(int wanted) {
    if (!EnsureBuffer()) return false;
    EndLoan();
    const std::int64_t bufferEnd = m_bufferStart + m_bufferLength;
    const std::int64_t passed = m_position - bufferEnd;
    const bool sequential = m_bufferLength > 0 && m_position >= m_bufferStart &&
                            (passed < m_refillBytes || passed < kReadThroughBytes);
    m_refillBytes = sequential ? std::min(2 * m_refillBytes, kBufferBytes) : kFirstRefillBytes;
    const int size = std::max(m_refillBytes, wanted);
    m_bufferData = BufferFor(m_position);
    const int got = m_file.ReadAt(m_position, m_bufferData, size);
    m_bufferStart = m_position;
    m_bufferLength = got > 0 ? got : 0;
    return got > 0;
}

// One system call reads the rest of the caller's bytes and, into the
// buffer, what follows them, so the next small read needs no call.
int BaseFile_IO::ReadDirect(char* buffer, int length) {
    EndLoan();
    const bool buffered = EnsureBuffer();
    const int ahead = buffered ? kReadAheadBytes : 0;
    char* const aheadData = buffered ? BufferFor(m_position + length) : nullptr;
    const int got = m_file.ReadAt(m_position, buffer, length, aheadData, ahead);
    if (got <= 0) return 0;
    const int taken = std::min(got, length);
    m_position += taken;
    m_bufferData = aheadData;
    // Reading on from here counts as sequential.
    m_bufferStart = m_position;
    m_bufferLength = got - taken;
    return taken;
}

const char* BaseFile_IO::RefillToHold(int length) {
    if (length <= 0 || length > kBufferBytes || !Usable()) return nullptr;
    if (!Refill(length)) return nullptr;
    return Peek(length);
}

const char* BaseFile_IO::Lend(std::int64_t start, int length) {
    EndLoan();
    if (!Usable() || start < 0) return nullptr;
    m_position = start;
    const char* bytes = Hold(length);
    if (bytes == nullptr) return nullptr;
    const auto end = static_cast<int>(start - m_bufferStart) + length;
    m_loanEnd = m_bufferData + end;
    // Beyond the buffered bytes the buffer holds nothing to give back.
    m_loanSaved = std::min(kLoanPadding, m_bufferLength - end);
    std::memcpy(m_loanBytes, m_loanEnd, static_cast<std::size_t>(m_loanSaved));
    std::memset(m_loanEnd, 0, kLoanPadding);
    m_position = start + length;
    return bytes;
}

void BaseFile_IO::ReturnLoan() {
    std::memcpy(m_loanEnd, m_loanBytes, static_cast<std::size_t>(m_loanSaved));
    m_loanEnd = nullptr;
    m_loanSaved = 0;
}

int BaseFile_IO::Write(const char* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    if (!Usable()) return 0;
    DropBuffer();
    const std::int64_t before = m_position;
    std::int64_t after = before;
    const int written = m_file.WriteAt(m_position, data, length, after);
    if (written < length) m_failed = true;
    if (written <= 0) return 0;
    m_position = after;
    return ToInt32Distance(after - before);
}

void BaseFile_IO::MoveTo(std::int64_t position) {
    if (!Usable()) return;
    // A position before the start is refused, as the standard streams do.
    if (position < 0) {
        m_failed = true;
        return;
    }
    m_position = position;
}

bool BaseFile_IO::Reposition(std::int64_t position) {
    if (!m_file.IsOpen() || position < 0) return false;
    m_failed = false;
    m_position = position;
    return true;
}

std::int64_t BaseFile_IO::Seek64(std::int64_t offset, int origin) {
    std::int64_t base = 0;
    switch (origin) {
        case FILE_IO_BEGIN:
            MoveTo(offset);
            return Tell64();
        case FILE_IO_CURRENT:
            base = Tell64();
            break;
        case FILE_IO_END:
            base = GetSize64();
            break;
        default:
            return Tell64();
    }
    if (base < 0) {
        m_failed = true;
    } else if (offset > std::numeric_limits<std::int64_t>::max() - base) {
        m_failed = true;
    } else {
        MoveTo(base + offset);
    }
    return Tell64() - base;
}

std::int64_t BaseFile_IO::GetSize64() {
    if (!Usable()) return -1;
    const std::int64_t size = m_file.Size();
    if (size < 0) m_failed = true;
    return size;
}

int BaseFile_IO::Seek(int offset, int origin) {
    const std::int64_t result = Seek64(offset, origin);
    // Begin and the other origins report a position, end and current a distance.
    if (origin == FILE_IO_CURRENT || origin == FILE_IO_END) return ToInt32Distance(result);
    return ToInt32Position(result);
}

int BaseFile_IO::Tell() { return ToInt32Position(Tell64()); }

int BaseFile_IO::GetSize() { return ToInt32Position(GetSize64()); }

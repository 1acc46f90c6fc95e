// Frame records: a 24-byte header, the video payload, then the audio payload.
#include <algorithm>
#include <cstring>
#include <limits>

#include "frame/FrameHeader.h"
#include "reader/RecordWalk.h"
#include "reader/ZEB_FileStream.h"

static_assert(BaseFile_IO::kLoanPadding >= FRAME_PADDING, "lent records carry the padding");

bool ZEB_FileStream::ReadFrame(char* buffer, int* length) {
    if (buffer == nullptr || length == nullptr) return false;
    // A header already buffered is decoded in place, and the whole record,
    // when it fits, then comes in one read.
    const char* buffered = m_file.Peek(FrameHeader::kSize);
    if (buffered == nullptr) {
        if (!ReadExactly(buffer, FrameHeader::kSize)) return false;
        buffered = buffer;
    }
    const FrameHeader header =
        FrameHeader::Decode(reinterpret_cast<const unsigned char*>(buffered));
    const std::int64_t recordLength = header.RecordLength();
    const bool headerRead = buffered == buffer;
    const std::int64_t start = m_file.Tell64() - (headerRead ? FrameHeader::kSize : 0);
    if (!RecordSound(m_file, start, header, buffered)) {
        return ReadAfterDamage(buffer, length, start, header);
    }
    if (recordLength > *length) {
        // A record that does not fit stays where it is.
        if (headerRead) m_file.Seek(-FrameHeader::kSize, FILE_IO_CURRENT);
        return false;
    }
    const int done = headerRead ? FrameHeader::kSize : 0;
    const int rest = static_cast<int>(recordLength) - done;
    if (!ReadExactly(buffer + done, rest)) return false;
    if (const std::int64_t inside = InsteadOf(start, header); inside >= 0) {
        // The record passed over leaves nothing behind the one read instead.
        std::memset(buffer, 0, static_cast<std::size_t>(recordLength));
        return m_file.Seek64(inside, FILE_IO_BEGIN) == inside && ReadFrame(buffer, length);
    }
    *length = static_cast<int>(recordLength);
    return true;
}

bool ZEB_FileStream::ReadFrameInPlace(char* buffer, int* length, const char** record) {
    if (buffer == nullptr || length == nullptr || record == nullptr) return false;
    m_file.EndLoan();
    *record = nullptr;
    const std::int64_t start = m_file.Tell64();
    const char* bytes = m_file.Hold(FrameHeader::kSize);
    if (bytes == nullptr) return ReadFrame(buffer, length);
    const FrameHeader header = FrameHeader::Decode(reinterpret_cast<const unsigned char*>(bytes));
    const std::int64_t recordLength = header.RecordLength();
    // What does not lie whole in the buffer takes the copying way, which
    // also meets every damaged record.
    if (recordLength > *length || !RecordSound(m_file, start, header, bytes) ||
        !HoldWithFollower(static_cast<int>(recordLength))) {
        return ReadFrame(buffer, length);
    }
    m_file.Seek64(start + recordLength, FILE_IO_BEGIN);
    if (const std::int64_t inside = InsteadOf(start, header); inside >= 0) {
        return m_file.Seek64(inside, FILE_IO_BEGIN) == inside &&
               ReadFrameInPlace(buffer, length, record);
    }
    // The check of the record's end may have refilled the buffer.
    *record = m_file.Lend(start, static_cast<int>(recordLength));
    if (*record == nullptr) return ReadFrame(buffer, length);
    *length = static_cast<int>(recordLength);
    return true;
}

// The next header too, where the file holds one, so that the check of the
// record's end reads nothing.
bool ZEB_FileStream::HoldWithFollower(int recordLength) {
    return m_file.Hold(recordLength + FrameHeader::kSize) != nullptr ||
           m_file.Hold(recordLength) != nullptr;
}

std::int64_t ZEB_FileStream::InsteadOf(std::int64_t start, const FrameHeader& header) {
    const std::int64_t end = start + header.RecordLength();
    // The header after the record is most often buffered already.
    if (const char* follower = m_file.Peek(FrameHeader::kSize)) {
        const FrameHeader next =
            FrameHeader::Decode(reinterpret_cast<const unsigned char*>(follower));
        if (RecordSound(m_file, end, next, follower)) return -1;
    }
    const std::int64_t inside =
        RecordWalk::Inside(Resync(), m_file, start, header, m_fileSize, m_timeSpan, m_search);
    if (inside < 0) m_file.Seek64(end, FILE_IO_BEGIN);
    return inside;
}

// Reading goes on at the next sound record. Without one, the damaged record
// ends the run as a record too long or cut off always has.
bool ZEB_FileStream::ReadAfterDamage(char* buffer, int* length, std::int64_t start,
                                     const FrameHeader& header) {
    const std::int64_t recordLength = header.RecordLength();
    const std::int64_t next = FindSoundRecord(m_file, start, header);
    if (next >= 0 && m_file.Seek64(next, FILE_IO_BEGIN) == next) return ReadFrame(buffer, length);
    m_file.Seek64(start, FILE_IO_BEGIN);
    if (recordLength > MAX_FRAME_RECORD || recordLength <= m_fileSize - start) return false;
    ReadExactly(buffer, static_cast<int>(recordLength));
    return false;
}

std::int64_t ZEB_FileStream::FindSoundRecord(BaseFile_IO& file, std::int64_t start,
                                             const FrameHeader& header) {
    return RecordWalk::FindSound(Resync(), file, start, header, m_fileSize, m_search);
}

bool ZEB_FileStream::ScanNextVideoFrame(unsigned char* header, BaseFile_IO* file) {
    if (header == nullptr || file == nullptr) return false;
    RecordWalk walk(m_timeSpan, m_fileSize);
    const bool found = walk.NextVideoFrame(header, *file);
    m_fileSize = std::max(m_fileSize, walk.FileSize());
    return found;
}

// Frame records: a 24-byte header, the video payload, then the audio payload.
#include <limits>

#include "frame/FrameHeader.h"
#include "reader/ZEB_FileStream.h"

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
    if (recordLength > MAX_FRAME_RECORD || recordLength > *length) {
        // A record that does not fit stays where it is.
        if (headerRead) m_file.Seek(-FrameHeader::kSize, FILE_IO_CURRENT);
        return false;
    }
    const int done = headerRead ? FrameHeader::kSize : 0;
    const int rest = static_cast<int>(recordLength) - done;
    if (!ReadExactly(buffer + done, rest)) return false;
    *length = static_cast<int>(recordLength);
    return true;
}

bool ZEB_FileStream::ScanNextVideoFrame(unsigned char* header, BaseFile_IO* file) {
    // Shorter video payloads are not pictures the seek can land on.
    constexpr std::uint32_t kSmallestVideoFrame = 50;
    if (header == nullptr || file == nullptr) return false;
    for (;;) {
        if (!PassRecord(header, *file)) return false;
        if (FrameHeader::Decode(header).videoLength >= kSmallestVideoFrame) return true;
    }
}

bool ZEB_FileStream::PassRecord(unsigned char* header, BaseFile_IO& file) {
    if (file.Read(reinterpret_cast<char*>(header), FrameHeader::kSize) < FrameHeader::kSize) {
        return false;
    }
    const std::int64_t payloads = FrameHeader::Decode(header).RecordLength() - FrameHeader::kSize;
    // No record of a recording carries 2 GiB of payload.
    if (payloads > std::numeric_limits<int>::max()) return false;
    return file.Seek64(payloads, FILE_IO_CURRENT) == payloads;
}

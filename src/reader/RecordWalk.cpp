#include "reader/RecordWalk.h"

#include <algorithm>

bool RecordWalk::Fits(BaseFile_IO& file, std::int64_t start, std::int64_t length,
                      std::int64_t& fileSize) {
    if (length > MAX_FRAME_RECORD || start < 0) return false;
    if (length <= fileSize - start) return true;
    // A recording that is still being written has grown.
    fileSize = std::max(fileSize, file.GetSize64());
    return length <= fileSize - start;
}

std::int64_t RecordWalk::FindSound(const RecordResync& resync, BaseFile_IO& file,
                                   std::int64_t start, const FrameHeader& header,
                                   std::int64_t fileSize) {
    // What a record cut off by the end of the file holds is no evidence
    // of a record that ends where the file does.
    const std::int64_t recordLength = header.RecordLength();
    const bool cutOff = recordLength <= MAX_FRAME_RECORD && recordLength > fileSize - start;
    return resync.FindNext(file, start, fileSize, cutOff);
}

bool RecordWalk::Pass(unsigned char* header, BaseFile_IO& file) {
    const std::int64_t start = file.Tell64();
    if (file.Read(reinterpret_cast<char*>(header), FrameHeader::kSize) < FrameHeader::kSize) {
        return false;
    }
    FrameHeader fields = FrameHeader::Decode(header);
    if (!Sound(file, start, fields, header, m_fileSize)) {
        const std::int64_t next = FindSound(m_resync, file, start, fields, m_fileSize);
        if (next < 0 || file.Seek64(next, FILE_IO_BEGIN) != next ||
            file.Read(reinterpret_cast<char*>(header), FrameHeader::kSize) < FrameHeader::kSize) {
            return false;
        }
        fields = FrameHeader::Decode(header);
    }
    const std::int64_t payloads = fields.RecordLength() - FrameHeader::kSize;
    return file.Seek64(payloads, FILE_IO_CURRENT) == payloads;
}

bool RecordWalk::NextVideoFrame(unsigned char* header, BaseFile_IO& file) {
    for (;;) {
        if (!Pass(header, file)) return false;
        if (FrameHeader::Decode(header).videoLength >= MIN_COUNTED_VIDEO_FRAME) return true;
    }
}

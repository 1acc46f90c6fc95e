/*
 * Walks a recording one record header at a time, skipping payloads by seeking. Pass takes the
 * header at the file's position, searches ahead when it is damaged, and hands a sound one to
 * PassFrom, which settles whether the record stands or gives way to one inside it. Judging that
 * means reading the next header too, so it is kept in m_follower for the pass that follows. That
 * saving works only while the caller leaves the file where the last pass put it.
 */
#include "reader/RecordWalk.h"

#include <algorithm>
#include <cstring>

bool RecordWalk::Fits(BaseFile_IO& file, std::int64_t start, std::int64_t length,
                      std::int64_t& fileSize) {
    if (length > MAX_FRAME_RECORD || start < 0) return false;
    // Subtracting keeps a large length from overflowing a sum. With start 1000, length 300 and a
    // known size of 1200, 300 exceeds 200, so only then is the file measured again.
    if (length <= fileSize - start) return true;
    // A recording that is still being written has grown.
    fileSize = std::max(fileSize, file.GetSize64());
    return length <= fileSize - start;
}

std::int64_t RecordWalk::FindSound(const RecordResync& resync, BaseFile_IO& file,
                                   std::int64_t start, const FrameHeader& header,
                                   std::int64_t fileSize, RecordSearch& search) {
    // What a record cut off by the end of the file holds is no evidence
    // of a record that ends where the file does.
    const std::int64_t recordLength = header.RecordLength();
    const bool cutOff = recordLength <= MAX_FRAME_RECORD && recordLength > fileSize - start;
    // The cutOff search bypasses `search`, whose kept answers were found under the looser rule and
    // could name a record that merely ends with the file.
    return cutOff ? resync.FindNext(file, start, fileSize, true)
                  : resync.FindNext(file, start, fileSize, search);
}

std::int64_t RecordWalk::Inside(const RecordResync& resync, BaseFile_IO& file, std::int64_t start,
                                const FrameHeader& header, std::int64_t& fileSize,
                                const RecordTimeSpan& span, RecordSearch& search,
                                unsigned char* follower, FrameHeader& fields, bool& sound) {
    // Cleared first, so that the early returns below report no follower.
    sound = false;
    const std::int64_t end = start + header.RecordLength();
    if (fileSize - end < FrameHeader::kSize || file.Seek64(end, FILE_IO_BEGIN) != end) return -1;
    // Decoded where the buffer holds it, not from the copy just stored:
    // reading that back by field would wait for the stores.
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.Peek(FrameHeader::kSize));
    if (bytes != nullptr) {
        std::memcpy(follower, bytes, FrameHeader::kSize);
    } else if (file.Read(reinterpret_cast<char*>(follower), FrameHeader::kSize) !=
               FrameHeader::kSize) {
        return -1;
    } else {
        bytes = follower;
    }
    const FrameHeader decoded = FrameHeader::Decode(bytes);
    fields = decoded;
    sound = Sound(file, end, decoded, bytes, fileSize, span);
    if (sound) return -1;
    return resync.FindInside(file, start, end, fileSize, search);
}

bool RecordWalk::ReadHeaderAt(std::int64_t at, unsigned char* header, BaseFile_IO& file) {
    return file.Seek64(at, FILE_IO_BEGIN) == at &&
           file.Read(reinterpret_cast<char*>(header), FrameHeader::kSize) == FrameHeader::kSize;
}

bool RecordWalk::Pass(unsigned char* header, BaseFile_IO& file) {
    std::int64_t start = file.Tell64();
    // A caller that moved the file, or passes another one, fails this test and gets an ordinary
    // read.
    if (m_follower.file == &file && m_follower.at == start && start >= 0) {
        std::memcpy(header, m_follower.bytes, FrameHeader::kSize);
        return PassFrom(start, header, m_follower.fields, file);
    }
    if (file.Read(reinterpret_cast<char*>(header), FrameHeader::kSize) < FrameHeader::kSize) {
        return false;
    }
    FrameHeader fields = FrameHeader::Decode(header);
    if (!Sound(file, start, fields, header, m_fileSize, m_span)) {
        // The search moves the file, so the header found must be read again from its own offset.
        start = FindSound(m_resync, file, start, fields, m_fileSize, m_search);
        if (start < 0 || !ReadHeaderAt(start, header, file)) return false;
        fields = FrameHeader::Decode(header);
    }
    return PassFrom(start, header, fields, file);
}

// Takes fields by value because Pass hands in m_follower.fields, which Inside overwrites in the
// loop.
bool RecordWalk::PassFrom(std::int64_t start, unsigned char* header, FrameHeader fields,
                          BaseFile_IO& file) {
    m_follower.file = &file;
    // With a record at 1000 ending at 1500, no sound header at 1500 and one at 1200, the loop goes
    // on from 1200 and judges that record by its own end. Each round starts further on, so it
    // ends.
    for (;;) {
        bool sound = false;
        const std::int64_t inside = Inside(m_resync, file, start, fields, m_fileSize, m_span,
                                           m_search, m_follower.bytes, m_follower.fields, sound);
        if (inside < 0) {
            const std::int64_t end = start + fields.RecordLength();
            m_follower.at = sound ? end : -1;
            // Copied from the bytes: the fields, split into registers, would be
            // stored back piece by piece and read whole.
            m_passed = FrameHeader::Decode(header);
            return file.Seek64(end, FILE_IO_BEGIN) == end;
        }
        if (!ReadHeaderAt(inside, header, file)) {
            // Inside may have replaced the kept bytes, so the old offset no longer matches them.
            m_follower.at = -1;
            return false;
        }
        start = inside;
        fields = FrameHeader::Decode(header);
    }
}

bool RecordWalk::NextVideoFrame(unsigned char* header, BaseFile_IO& file) {
    for (;;) {
        if (!Pass(header, file)) return false;
        // The file then stands just after that record.
        if (m_passed.videoLength >= MIN_COUNTED_VIDEO_FRAME) return true;
    }
}

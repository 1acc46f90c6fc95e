// Steps over frame records header by header, as the time seeks walk them:
// a damaged record is passed to the next sound one, as reading does. Keeps
// the file size it has seen, so that walks of other threads, each with its
// own walk and file, share nothing with the stream that reads the frames.
#ifndef LOCALPLAYER_RECORDWALK_H
#define LOCALPLAYER_RECORDWALK_H

#include <cstdint>

#include "frame/FrameHeader.h"
#include "reader/BaseFile_IO.h"
#include "reader/RecordResync.h"

class RecordWalk {
public:
    RecordWalk(const RecordTimeSpan& span, std::int64_t fileSize)
        : m_resync(span), m_fileSize(fileSize) {}

    // Inline: every record read or passed is judged. bytes: its header;
    // fileSize grows when the file has grown.
    static bool Sound(BaseFile_IO& file, std::int64_t start, const FrameHeader& header,
                      const void* bytes, std::int64_t& fileSize) {
        const std::int64_t length = header.RecordLength();
        const bool fits = (length <= MAX_FRAME_RECORD && length <= fileSize - start) ||
                          Fits(file, start, length, fileSize);
        // Only a record without payloads can be a header of zeros.
        return fits &&
               (header.videoLength != 0 || header.audioLength != 0 || !RecordResync::Blank(bytes));
    }
    // Within the limit and the file, which may have grown since it was measured.
    static bool Fits(BaseFile_IO& file, std::int64_t start, std::int64_t length,
                     std::int64_t& fileSize);
    // The next sound record after the damaged one at start, or -1.
    static std::int64_t FindSound(const RecordResync& resync, BaseFile_IO& file, std::int64_t start,
                                  const FrameHeader& header, std::int64_t fileSize);

    // Reads the header of the record at file's position and steps over it,
    // or over the next sound record when that one is damaged.
    bool Pass(unsigned char* header, BaseFile_IO& file);
    // Passes records until it has passed one with 50 bytes of video or
    // more; header then holds its header.
    bool NextVideoFrame(unsigned char* header, BaseFile_IO& file);
    std::int64_t FileSize() const { return m_fileSize; }

private:
    RecordResync m_resync;
    std::int64_t m_fileSize;
};

#endif

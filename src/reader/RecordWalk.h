// Steps over frame records header by header, as the time seeks walk them:
// a damaged record is passed to the next sound one, as reading does. Keeps
// the file size it has seen, so that walks of other threads, each with its
// own walk and file, share nothing with the stream that reads the frames.
#ifndef LOCALPLAYER_READER_RECORD_WALK_H
#define LOCALPLAYER_READER_RECORD_WALK_H

#include <cstdint>

#include "frame/FrameHeader.h"
#include "reader/BaseFile_IO.h"
#include "reader/RecordResync.h"

class RecordWalk {
public:
    RecordWalk(const RecordTimeSpan& span, std::int64_t fileSize)
        : m_span(span), m_resync(span), m_fileSize(fileSize) {}

    // Inline: every record read or passed is judged. bytes: its header;
    // fileSize grows when the file has grown. A record whose time lies far
    // outside the span (where one is known) is damage too.
    static bool Sound(BaseFile_IO& file, std::int64_t start, const FrameHeader& header,
                      const void* bytes, std::int64_t& fileSize, const RecordTimeSpan& span) {
        const std::int64_t length = header.RecordLength();
        const bool fits = (length <= MAX_FRAME_RECORD && length <= fileSize - start) ||
                          Fits(file, start, length, fileSize);
        // Only a record without payloads can be a header of zeros.
        return fits &&
               (header.videoLength != 0 || header.audioLength != 0 ||
                !RecordResync::Blank(bytes)) &&
               RecordResync::WithinSlack(span, header.timeSec);
    }
    // Where reading goes on instead of the sound record of `header` at
    // start, whose length runs over a sound record inside it while the
    // bytes after it are no sound record (RecordResync::FindInside); -1 when
    // it stands, as always where a sound record follows it or fewer bytes
    // than a header do. Moves file.
    static std::int64_t Inside(const RecordResync& resync, BaseFile_IO& file, std::int64_t start,
                               const FrameHeader& header, std::int64_t& fileSize,
                               const RecordTimeSpan& span, RecordSearch& search) {
        unsigned char follower[FrameHeader::kSize];
        FrameHeader fields;
        bool sound = false;
        return Inside(resync, file, start, header, fileSize, span, search, follower, fields, sound);
    }
    // The same; sound tells whether the bytes after the record, then in
    // follower and decoded in fields, are a sound record's header.
    static std::int64_t Inside(const RecordResync& resync, BaseFile_IO& file, std::int64_t start,
                               const FrameHeader& header, std::int64_t& fileSize,
                               const RecordTimeSpan& span, RecordSearch& search,
                               unsigned char* follower, FrameHeader& fields, bool& sound);
    // Within the limit and the file, which may have grown since it was measured.
    static bool Fits(BaseFile_IO& file, std::int64_t start, std::int64_t length,
                     std::int64_t& fileSize);
    // The next sound record after the damaged one at start, or -1.
    // Through `search` where it may answer.
    static std::int64_t FindSound(const RecordResync& resync, BaseFile_IO& file, std::int64_t start,
                                  const FrameHeader& header, std::int64_t fileSize,
                                  RecordSearch& search);

    // Reads the header of the record at file's position and steps over it,
    // or over the next sound record when that one is damaged.
    bool Pass(unsigned char* header, BaseFile_IO& file);
    // Passes records until it has passed one with 50 bytes of video or
    // more; header then holds its header.
    bool NextVideoFrame(unsigned char* header, BaseFile_IO& file);
    std::int64_t FileSize() const { return m_fileSize; }

private:
    // The sound record that follows the one passed last, as judged then,
    // so that the next pass neither reads nor judges it again.
    struct Follower {
        const BaseFile_IO* file = nullptr;
        std::int64_t at = -1;
        unsigned char bytes[FrameHeader::kSize] = {};
        FrameHeader fields{};
    };

    bool ReadHeaderAt(std::int64_t at, unsigned char* header, BaseFile_IO& file);
    // The record at start, sound, is passed from there (see Inside); it
    // keeps the follower that it judged. false when no header reads.
    bool PassFrom(std::int64_t start, unsigned char* header, FrameHeader fields, BaseFile_IO& file);

    RecordTimeSpan m_span;
    RecordResync m_resync;
    std::int64_t m_fileSize;
    RecordSearch m_search;
    Follower m_follower;
    // The fields of the record passed last.
    FrameHeader m_passed{};
};

#endif

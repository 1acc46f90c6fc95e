// The pump's frame buffer: room for the largest frame record and the
// FRAME_PADDING bytes after it, reading as zero beyond the record it holds.
// Its pages come zeroed from the system and cost memory only once a record
// reaches them; clearing touches only what an earlier record wrote beyond
// the one read last.
#ifndef LOCALPLAYER_PLAYER_FRAME_BUFFER_H
#define LOCALPLAYER_PLAYER_FRAME_BUFFER_H

#include "frame/FrameHeader.h"

class FrameBuffer {
public:
    FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    ~FrameBuffer();

    // MAX_FRAME_RECORD bytes and the padding, or null when the system had no
    // pages to give.
    unsigned char* Data() const { return m_data; }
    // A record of this many bytes has just been read to the start: zeroes
    // what earlier records wrote beyond it.
    void Hold(int bytes) {
        // Inline for the common case: no shorter than the one before.
        if (bytes >= m_used && bytes <= MAX_FRAME_RECORD) {
            m_used = bytes;
        } else {
            HoldShorter(bytes);
        }
    }
    // A failed read may have written anywhere.
    void MarkAllUsed() { m_used = MAX_FRAME_RECORD; }

private:
    void HoldShorter(int bytes);

    unsigned char* m_data;
    int m_used;
};

#endif

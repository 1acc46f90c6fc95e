// The pump's frame buffer: room for the largest frame record, reading as
// zero beyond the record it holds. Its pages come zeroed from the system and
// cost memory only once a record reaches them; clearing touches no more than
// the previous record wrote.
#ifndef LOCALPLAYER_FRAMEBUFFER_H
#define LOCALPLAYER_FRAMEBUFFER_H

#include "frame/FrameHeader.h"

class FrameBuffer {
public:
    FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    ~FrameBuffer();

    // MAX_FRAME_RECORD bytes, or null when the system had no pages to give.
    unsigned char* Data() const { return m_data; }
    // Zeroes what the last record wrote: afterwards every byte reads zero.
    void Clear();
    // The first bytes (at most MAX_FRAME_RECORD) may now be non-zero.
    void MarkUsed(int bytes);

private:
    unsigned char* m_data;
    int m_used;
};

#endif

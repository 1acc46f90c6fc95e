#include "player/FrameBuffer.h"

#include <cstring>

#include "platform/Platform.h"

FrameBuffer::FrameBuffer()
    : m_data(static_cast<unsigned char*>(VirtualAlloc(nullptr, MAX_FRAME_RECORD + FRAME_PADDING,
                                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))),
      m_used(0) {}

FrameBuffer::~FrameBuffer() {
    if (m_data != nullptr) VirtualFree(m_data, 0, MEM_RELEASE);
    m_data = nullptr;
}

// Takes shorter records and counts out of range, which are clamped first.
void FrameBuffer::HoldShorter(int bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes > MAX_FRAME_RECORD) bytes = MAX_FRAME_RECORD;
    // With 1000 bytes used and a new record of 300, bytes 300 to 999 are zeroed.
    if (m_data != nullptr && bytes < m_used) {
        std::memset(m_data + bytes, 0, static_cast<std::size_t>(m_used - bytes));
    }
    m_used = bytes;
}

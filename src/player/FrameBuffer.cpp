#include "player/FrameBuffer.h"

#include <cstring>

#include "platform/Platform.h"

FrameBuffer::FrameBuffer()
    : m_data(static_cast<unsigned char*>(
          VirtualAlloc(nullptr, MAX_FRAME_RECORD, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))),
      m_used(0) {}

FrameBuffer::~FrameBuffer() {
    if (m_data != nullptr) VirtualFree(m_data, 0, MEM_RELEASE);
    m_data = nullptr;
}

void FrameBuffer::Clear() {
    if (m_data != nullptr) std::memset(m_data, 0, static_cast<std::size_t>(m_used));
    m_used = 0;
}

void FrameBuffer::MarkUsed(int bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes > MAX_FRAME_RECORD) bytes = MAX_FRAME_RECORD;
    if (bytes > m_used) m_used = bytes;
}

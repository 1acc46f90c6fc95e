/*
 * Serves each payload as a view into one buffered window of the file, which Fill moves to start at
 * the record asked for when the window lacks part of it.
 */
#include "RecordPayloads.h"

#include <algorithm>

namespace localplayer {

std::optional<std::span<const unsigned char>> RecordPayloads::Of(const RecordInfo& record) {
    const std::int64_t begin = record.offset + FrameHeader::kSize;
    const std::int64_t length = record.videoLength + record.audioLength;
    // Held to the longest record by the run that gave it.
    if (length < 0 || length > MAX_FRAME_RECORD) {
        return std::nullopt;
    }
    if (begin < m_start || begin + length > m_start + m_length) {
        // With 300 bytes left before m_until, reads 300, not 1 MiB; a longer payload is still
        // asked for whole.
        if (!Fill(begin, std::max(length, std::min(kReadBytes, m_until - begin)))) {
            return std::nullopt;
        }
    }
    // Fill also succeeds on a short read, so the window may still end inside the payload.
    if (begin + length > m_start + m_length) {
        return std::nullopt;
    }
    // The view holds only until the next Fill, which overwrites or reallocates the buffer.
    return std::span<const unsigned char>(m_buffer.data() + (begin - m_start),
                                          static_cast<std::size_t>(length));
}

bool RecordPayloads::Fill(std::int64_t offset, std::int64_t length) {
    if (m_buffer.size() < static_cast<std::size_t>(length)) {
        m_buffer.resize(static_cast<std::size_t>(length));
    }
    const std::int64_t got = m_index.ReadBytes(offset, m_buffer.data(), length);
    m_start = offset;
    // A failed read leaves an empty window, so old offsets never match overwritten bytes.
    m_length = std::max<std::int64_t>(got, 0);
    return got >= 0;
}

}  // namespace localplayer

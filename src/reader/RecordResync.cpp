#include "reader/RecordResync.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The first read of a search is small, as damage is often short; each
// further read doubles up to the largest.
constexpr int kFirstBlockBytes = 64 * 1024;
constexpr int kLargestBlockBytes = 1024 * 1024;
// Header bytes the search looks for: the top byte of the seconds, or the top
// byte of the video length, which no record within the limit sets.
constexpr int kTimeTopByte = 11;
constexpr int kVideoLengthTopByte = 15;
constexpr std::uint16_t kMillisecondsPerSecond = 1000;

std::uint32_t TopByte(std::int64_t seconds) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(seconds)) >> 24;
}

bool FitsSeconds(std::int64_t seconds) {
    return seconds >= std::numeric_limits<std::int32_t>::min() &&
           seconds <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

void RecordTimeSpan::Include(std::int64_t time) {
    if (!Known()) {
        earliest = time;
        latest = time;
        return;
    }
    earliest = std::min(earliest, time);
    latest = std::max(latest, time);
}

// The bytes of the file from start on, a block at a time.
class RecordResync::Block {
public:
    bool Load(BaseFile_IO& file, std::int64_t start, std::int64_t fileSize) {
        m_size = m_size == 0 ? kFirstBlockBytes : std::min(2 * m_size, kLargestBlockBytes);
        m_bytes.resize(static_cast<std::size_t>(m_size) + FrameHeader::kSize);
        m_start = start;
        m_length = static_cast<int>(
            std::min<std::int64_t>(static_cast<std::int64_t>(m_bytes.size()), fileSize - start));
        return file.Seek64(start, FILE_IO_BEGIN) == start &&
               file.Read(reinterpret_cast<char*>(m_bytes.data()), m_length) == m_length;
    }

    const unsigned char* Data() const { return m_bytes.data(); }
    std::int64_t Start() const { return m_start; }
    // Positions whose whole header the block holds.
    int Positions() const { return m_length - FrameHeader::kSize + 1; }
    // The header at offset where the block holds it, else null.
    const unsigned char* HeaderAt(std::int64_t offset) const {
        const std::int64_t at = offset - m_start;
        return at >= 0 && at < Positions() ? m_bytes.data() + at : nullptr;
    }

private:
    std::vector<unsigned char> m_bytes;
    int m_size = 0;
    std::int64_t m_start = 0;
    int m_length = 0;
};

RecordResync::RecordResync(const RecordTimeSpan& span)
    : m_span(span), m_keyOffset(kVideoLengthTopByte), m_keyValue(0) {
    if (!m_span.Known()) return;
    m_span.earliest -= kClockSlackSeconds;
    m_span.latest += kClockSlackSeconds;
    // A span within one value of the seconds' top byte makes that byte the
    // key, which neither random bytes nor runs of zeros often match.
    if (FitsSeconds(m_span.earliest) && FitsSeconds(m_span.latest) &&
        TopByte(m_span.earliest) == TopByte(m_span.latest)) {
        m_keyOffset = kTimeTopByte;
        m_keyValue = static_cast<unsigned char>(TopByte(m_span.earliest));
    }
}

bool RecordResync::Blank(const void* header) {
    std::uint64_t words[3];
    std::memcpy(words, header, sizeof words);
    return (words[0] | words[1] | words[2]) == 0;
}

bool RecordResync::Plausible(const unsigned char* bytes, std::int64_t offset,
                             std::int64_t fileSize) const {
    const FrameHeader header = FrameHeader::Decode(bytes);
    if (header.timeMs >= kMillisecondsPerSecond || Blank(bytes)) return false;
    const std::int64_t length = header.RecordLength();
    if (length > MAX_FRAME_RECORD || length > fileSize - offset) return false;
    return !m_span.Known() ||
           (header.timeSec >= m_span.earliest && header.timeSec <= m_span.latest);
}

std::int64_t RecordResync::FindNext(BaseFile_IO& file, std::int64_t from, std::int64_t fileSize,
                                    bool cutOff) const {
    Block block;
    for (std::int64_t start = from + 1; fileSize - start >= FrameHeader::kSize;) {
        if (!block.Load(file, start, fileSize)) return -1;
        const unsigned char* key = block.Data() + m_keyOffset;
        const int positions = block.Positions();
        for (int i = 0; i < positions; ++i) {
            const void* hit =
                std::memchr(key + i, m_keyValue, static_cast<std::size_t>(positions - i));
            if (hit == nullptr) break;
            i = static_cast<int>(static_cast<const unsigned char*>(hit) - key);
            const unsigned char* header = block.Data() + i;
            const std::int64_t at = start + i;
            if (Plausible(header, at, fileSize) &&
                FollowerSound(file, block, at + FrameHeader::Decode(header).RecordLength(),
                              fileSize, !cutOff)) {
                return at;
            }
        }
        start += positions;
    }
    return -1;
}

bool RecordResync::FollowerSound(BaseFile_IO& file, const Block& block, std::int64_t end,
                                 std::int64_t fileSize, bool endCounts) const {
    if (end == fileSize) return endCounts;
    if (fileSize - end < FrameHeader::kSize) return false;
    const unsigned char* bytes = block.HeaderAt(end);
    unsigned char header[FrameHeader::kSize];
    if (bytes == nullptr) {
        if (file.Seek64(end, FILE_IO_BEGIN) != end ||
            file.Read(reinterpret_cast<char*>(header), FrameHeader::kSize) != FrameHeader::kSize) {
            return false;
        }
        bytes = header;
    }
    return Plausible(bytes, end, fileSize);
}

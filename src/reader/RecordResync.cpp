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
constexpr std::uint16_t kMillisecondsPerSecond = 1000;
// Header bytes every record within the limits holds: the top byte of the
// video length is 0 and its third at most 0x20 (2 MiB), the top byte of the
// milliseconds at most 3 (999); the top byte of the seconds, where the span
// fixes it.
constexpr int kMillisecondsTop = 7;
constexpr int kSecondsTop = 11;
constexpr int kVideoLengthThird = 14;
constexpr int kVideoLengthTop = 15;
constexpr unsigned char kLargestVideoLengthThird = 0x20;
constexpr unsigned char kLargestMillisecondsTop = 3;
// Bits that no milliseconds' top byte within the limit sets.
constexpr unsigned char kMillisecondsTopHighBits = 0xfc;

// Sixteen bytes side by side; the compiler turns their comparisons into the
// processor's vector instructions where it has them. They pass by reference
// only, which needs no vector registers in the calling convention.
using Lanes = unsigned char __attribute__((vector_size(16)));
// What comparing two Lanes gives: all bits set where they compare true.
using Mask = signed char __attribute__((vector_size(16)));
constexpr int kLanes = 16;

void Load(Lanes& lanes, const unsigned char* bytes) { std::memcpy(&lanes, bytes, sizeof lanes); }

void Splat(Lanes& lanes, unsigned char value) { std::memset(&lanes, value, sizeof lanes); }

bool AnySet(const Mask& mask) {
    std::uint64_t words[2];
    std::memcpy(words, &mask, sizeof words);
    return (words[0] | words[1]) != 0;
}

std::uint32_t TopByte(std::int64_t seconds) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(seconds)) >> 24;
}

// The first byte that is not zero from `from` on, else end.
const unsigned char* FirstNonZero(const unsigned char* from, const unsigned char* end) {
    for (; end - from >= 8; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, from, sizeof word);
        if (word != 0) break;
    }
    while (from < end && *from == 0) ++from;
    return from;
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
    bool Load(const ReadAt& read, std::int64_t start, std::int64_t fileSize) {
        m_size = m_size == 0 ? kFirstBlockBytes : std::min(2 * m_size, kLargestBlockBytes);
        m_bytes.resize(static_cast<std::size_t>(m_size) + FrameHeader::kSize);
        m_start = start;
        m_length = static_cast<int>(
            std::min<std::int64_t>(static_cast<std::int64_t>(m_bytes.size()), fileSize - start));
        return read(start, reinterpret_cast<char*>(m_bytes.data()), m_length);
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
    : m_span(span), m_oneTopByte(false), m_topByte(0) {
    if (!m_span.Known()) return;
    m_span.earliest -= kClockSlackSeconds;
    m_span.latest += kClockSlackSeconds;
    // A span within one value of the seconds' top byte makes that byte a
    // test too, which neither random bytes nor runs of zeros often pass.
    if (FitsSeconds(m_span.earliest) && FitsSeconds(m_span.latest) &&
        TopByte(m_span.earliest) == TopByte(m_span.latest)) {
        m_oneTopByte = true;
        m_topByte = static_cast<unsigned char>(TopByte(m_span.earliest));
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
    return InSpan(header.timeSec);
}

bool RecordResync::Candidate(const unsigned char* header) const {
    return header[kVideoLengthTop] == 0 && header[kVideoLengthThird] <= kLargestVideoLengthThird &&
           header[kMillisecondsTop] <= kLargestMillisecondsTop &&
           (!m_oneTopByte || header[kSecondsTop] == m_topByte);
}

namespace {

// Two tests that random bytes pass once in thousands of positions pick the
// positions that Candidate then tests in full: the video length's top byte,
// and the seconds' top byte, else the top bits of the milliseconds' top
// byte (3 at most): a test of bits, as SSE2 has no comparison of order for
// bytes.
template <bool kByTopByte>
void Possible(Mask& mask, const unsigned char* p, const Lanes& second) {
    const Lanes zero = {};
    Lanes top;
    Lanes other;
    Load(top, p + kVideoLengthTop);
    Load(other, p + (kByTopByte ? kSecondsTop : kMillisecondsTop));
    if constexpr (kByTopByte) {
        mask = (top == zero) & (other == second);
    } else {
        mask = (top | (other & second)) == zero;
    }
}

// Steps over runs of 64 positions of which none is possible, to the first
// run with one or to the last positions. The block holds 23 bytes beyond its
// last position: every load stays in it.
template <bool kByTopByte>
int SkipImpossible(const unsigned char* data, int i, int positions, const Lanes& second) {
    constexpr int kRun = 4 * kLanes;
    for (; positions - i >= kRun; i += kRun) {
        Mask runs[4];
        for (int run = 0; run < 4; ++run) {
            Possible<kByTopByte>(runs[run], data + i + run * kLanes, second);
        }
        if (AnySet(runs[0] | runs[1] | runs[2] | runs[3])) break;
    }
    return i;
}

}  // namespace

int RecordResync::NextCandidate(const unsigned char* data, int i, int positions) const {
    Lanes second;
    Splat(second, m_oneTopByte ? m_topByte : kMillisecondsTopHighBits);
    while (i < positions) {
        i = m_oneTopByte ? SkipImpossible<true>(data, i, positions, second)
                         : SkipImpossible<false>(data, i, positions, second);
        for (const int end = std::min(i + 4 * kLanes, positions); i < end; ++i) {
            if (Candidate(data + i)) return i;
        }
    }
    return positions;
}

std::int64_t RecordResync::FindNext(BaseFile_IO& file, std::int64_t from, std::int64_t fileSize,
                                    bool cutOff) const {
    const ReadAt read = [&file](std::int64_t position, char* buffer, int length) {
        return file.Seek64(position, FILE_IO_BEGIN) == position &&
               file.Read(buffer, length) == length;
    };
    return FindNext(read, from, fileSize, cutOff);
}

std::int64_t RecordResync::FindNext(SystemFile& file, std::int64_t from, std::int64_t fileSize,
                                    bool cutOff) const {
    const ReadAt read = [&file](std::int64_t position, char* buffer, int length) {
        for (int done = 0; done < length;) {
            const int got = file.ReadAt(position + done, buffer + done, length - done);
            if (got <= 0) return false;
            done += got;
        }
        return true;
    };
    return FindNext(read, from, fileSize, cutOff);
}

std::int64_t RecordResync::FindNext(const ReadAt& read, std::int64_t from, std::int64_t fileSize,
                                    bool cutOff) const {
    Block block;
    for (std::int64_t start = from + 1; fileSize - start >= FrameHeader::kSize;) {
        if (!block.Load(read, start, fileSize)) return -1;
        const int positions = block.Positions();
        for (int i = NextCandidate(block.Data(), 0, positions); i < positions;
             i = NextCandidate(block.Data(), i + 1, positions)) {
            const unsigned char* header = block.Data() + i;
            if (Blank(header)) {
                // A run of zeros holds no header until 23 bytes before its end.
                const unsigned char* end = block.Data() + positions + FrameHeader::kSize - 1;
                const unsigned char* data = FirstNonZero(header + FrameHeader::kSize, end);
                i = std::max(i, static_cast<int>(data - block.Data()) - FrameHeader::kSize);
                continue;
            }
            const std::int64_t at = start + i;
            const FrameHeader fields = FrameHeader::Decode(header);
            if (Plausible(header, at, fileSize) &&
                FollowerSound(read, block, at + fields.RecordLength(), fileSize, !cutOff,
                              fields.timeSec)) {
                return at;
            }
        }
        start += positions;
    }
    return -1;
}

bool RecordResync::FollowerSound(const ReadAt& read, const Block& block, std::int64_t end,
                                 std::int64_t fileSize, bool endCounts,
                                 std::int32_t timeSec) const {
    if (end == fileSize) return endCounts;
    if (fileSize - end < FrameHeader::kSize) return false;
    const unsigned char* bytes = block.HeaderAt(end);
    unsigned char header[FrameHeader::kSize];
    if (bytes == nullptr) {
        if (!read(end, reinterpret_cast<char*>(header), FrameHeader::kSize)) return false;
        bytes = header;
    }
    if (!Plausible(bytes, end, fileSize)) return false;
    if (m_span.Known()) return true;
    const std::int64_t step =
        static_cast<std::int64_t>(FrameHeader::Decode(bytes).timeSec) - timeSec;
    return step >= -kClockSlackSeconds && step <= kClockSlackSeconds;
}

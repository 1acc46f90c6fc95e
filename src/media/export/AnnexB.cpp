#include "AnnexB.h"

#include <cstdint>
#include <cstring>

namespace localplayer {
namespace {

constexpr unsigned char kSps = 7;
constexpr unsigned char kPps = 8;
// avcC's lengthSizeMinusOne: four-byte lengths.
constexpr unsigned char kFourByteLengths = 0xff;

// 16 bytes compared at once, as every processor the tool runs on can, and
// four such blocks before a branch.
typedef unsigned char Block __attribute__((vector_size(16)));
constexpr size_t kSpanBytes = 4 * sizeof(Block);

// Whether a start code begins at one of the 64 positions from `at`; the
// 66 bytes from it are read.
bool StartCodeInSpan(const unsigned char* at) {
    const Block zero = {};
    const Block one = zero + 1;
    Block hits = {};
    for (size_t i = 0; i < kSpanBytes; i += sizeof(Block)) {
        Block first;
        Block second;
        Block third;
        std::memcpy(&first, at + i, sizeof first);
        std::memcpy(&second, at + i + 1, sizeof second);
        std::memcpy(&third, at + i + 2, sizeof third);
        hits |= reinterpret_cast<Block>((first == zero) & (second == zero) & (third == one));
    }
    std::uint64_t words[sizeof(Block) / 8];
    std::memcpy(words, &hits, sizeof words);
    return (words[0] | words[1]) != 0;
}

// The position just past the next start code at or after `from`; the
// stream's size when there is none. Compressed pictures hold few zero
// pairs, so blocks without one are passed over whole.
size_t NextUnit(std::span<const unsigned char> s, size_t from) {
    const unsigned char* b = s.data();
    while (from + 2 < s.size()) {
        if (from + 2 + kSpanBytes <= s.size()) {
            if (!StartCodeInSpan(b + from)) {
                from += kSpanBytes;
                continue;
            }
            while (b[from] != 0 || b[from + 1] != 0 || b[from + 2] != 1) {
                ++from;
            }
            return from + 3;
        }
        if (b[from] == 0 && b[from + 1] == 0 && b[from + 2] == 1) {
            return from + 3;
        }
        ++from;
    }
    return s.size();
}

// Reads the bits of an SPS with its emulation prevention bytes removed.
class BitReader {
public:
    explicit BitReader(std::span<const unsigned char> unit) {
        for (size_t i = 0; i < unit.size(); ++i) {
            if (i >= 2 && unit[i] == 3 && unit[i - 1] == 0 && unit[i - 2] == 0) {
                continue;
            }
            m_bytes.push_back(unit[i]);
        }
    }
    unsigned Bit() {
        if (m_bit >= m_bytes.size() * 8) {
            m_overrun = true;
            return 0;
        }
        const unsigned b = m_bytes[m_bit / 8] >> (7 - m_bit % 8) & 1U;
        ++m_bit;
        return b;
    }
    unsigned Bits(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i) {
            v = v << 1 | Bit();
        }
        return v;
    }
    // Exp-Golomb, as the parameter sets code their numbers.
    unsigned Ue() {
        int zeros = 0;
        while (Bit() == 0 && !m_overrun && zeros < 31) {
            ++zeros;
        }
        return (1U << zeros) - 1 + Bits(zeros);
    }
    bool Overrun() const { return m_overrun; }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_bit = 0;
    bool m_overrun = false;
};

// The profiles whose SPS carries the chroma format and bit depths.
bool HasChromaFields(unsigned profile) {
    for (const unsigned p :
         {100U, 110U, 122U, 244U, 44U, 83U, 86U, 118U, 128U, 138U, 139U, 134U, 135U}) {
        if (profile == p) {
            return true;
        }
    }
    return false;
}

void PutUnit(std::vector<unsigned char>& out, std::span<const unsigned char> unit) {
    out.push_back(static_cast<unsigned char>(unit.size() >> 8));
    out.push_back(static_cast<unsigned char>(unit.size()));
    out.insert(out.end(), unit.begin(), unit.end());
}

// Calls `unit` for each NAL unit.
template <typename Unit>
void ForEachNalUnit(std::span<const unsigned char> stream, Unit unit) {
    size_t start = NextUnit(stream, 0);
    while (start < stream.size()) {
        const size_t next = NextUnit(stream, start);
        // The start code's zeros, and zeros that trail the unit, are not part of it.
        size_t end = next < stream.size() ? next - 3 : stream.size();
        while (end > start && stream[end - 1] == 0) {
            --end;
        }
        if (end > start) {
            unit(stream.subspan(start, end - start));
        }
        start = next;
    }
}

}  // namespace

void AppendLengthPrefixed(std::span<const unsigned char> stream, std::vector<unsigned char>& out) {
    ForEachNalUnit(stream, [&out](std::span<const unsigned char> unit) {
        const auto n = static_cast<std::uint32_t>(unit.size());
        const unsigned char length[4] = {
            static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
            static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        out.insert(out.end(), length, length + 4);
        out.insert(out.end(), unit.begin(), unit.end());
    });
}

std::optional<std::vector<unsigned char>> AvcConfiguration(std::span<const unsigned char> stream) {
    std::optional<std::span<const unsigned char>> sps;
    std::vector<std::span<const unsigned char>> ppss;
    ForEachNalUnit(stream, [&](std::span<const unsigned char> unit) {
        const unsigned char type = unit[0] & 0x1f;
        if (type == kSps && !sps && unit.size() >= 4 && unit.size() <= 0xffff) {
            sps = unit;
        } else if (type == kPps && unit.size() <= 0xffff && ppss.size() < 31) {
            ppss.push_back(unit);
        }
    });
    if (!sps || ppss.empty()) {
        return std::nullopt;
    }
    const unsigned profile = (*sps)[1];
    std::vector<unsigned char> avcc = {1, (*sps)[1], (*sps)[2], (*sps)[3], kFourByteLengths, 0xe1};
    PutUnit(avcc, *sps);
    avcc.push_back(static_cast<unsigned char>(ppss.size()));
    for (const auto& pps : ppss) {
        PutUnit(avcc, pps);
    }
    if (HasChromaFields(profile)) {
        BitReader bits(sps->subspan(4));
        bits.Ue();  // seq_parameter_set_id
        const unsigned chroma = bits.Ue();
        if (chroma == 3) {
            bits.Bit();  // separate_colour_plane_flag
        }
        const unsigned luma = bits.Ue();
        const unsigned chromaDepth = bits.Ue();
        if (bits.Overrun() || chroma > 3 || luma > 7 || chromaDepth > 7) {
            return std::nullopt;
        }
        avcc.push_back(static_cast<unsigned char>(0xfc | chroma));
        avcc.push_back(static_cast<unsigned char>(0xf8 | luma));
        avcc.push_back(static_cast<unsigned char>(0xf8 | chromaDepth));
        avcc.push_back(0);  // no SPS extensions
    }
    return avcc;
}

}  // namespace localplayer

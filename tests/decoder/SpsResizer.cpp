/*
 * Replaces the coded width and height in the first H.264 sequence parameter set of a payload and
 * copies the rest. Resize finds that NAL unit by its start code, Unescape strips the emulation
 * prevention bytes, RewriteSps moves the fields from a BitReader to a BitWriter in syntax order,
 * and Escape puts the prevention bytes back. Exp-Golomb codes vary in length, so a new size shifts
 * every later bit; the set is therefore written anew instead of patched in place.
 */
#include "SpsResizer.h"

#include <cstddef>
#include <set>
#include <stdexcept>

namespace media_test {
namespace {

// Reads the most significant bit first and throws at the end of the bytes, so a truncated set ends
// in an exception.
class BitReader {
public:
    explicit BitReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    int Bit() {
        if (m_pos >= m_bytes.size() * 8) throw std::runtime_error("SPS ends early");
        const int bit = (m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return bit;
    }
    unsigned Bits(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) value = value << 1 | static_cast<unsigned>(Bit());
        return value;
    }
    // Exp-Golomb: 00101 has two leading zeros, the loop consumes the 1, and the last two bits give
    // 3 + 1 = 4.
    unsigned Ue() {
        int zeros = 0;
        while (Bit() == 0) ++zeros;
        return (1U << zeros) - 1 + Bits(zeros);
    }
    std::size_t Position() const { return m_pos; }

private:
    // Only a reference, so the bytes must outlive the reader.
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_pos = 0;
};

class BitWriter {
public:
    void Bit(int bit) {
        if (m_count % 8 == 0) m_bytes.push_back(0);
        if (bit != 0) m_bytes.back() |= static_cast<std::uint8_t>(0x80 >> (m_count % 8));
        ++m_count;
    }
    void Bits(unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i) Bit(static_cast<int>((value >> i) & 1));
    }
    // The inverse of BitReader::Ue: 4 is coded as 5, binary 101, after two zeros, giving 00101.
    void Ue(unsigned value) {
        const unsigned coded = value + 1;
        int length = 0;
        while ((coded >> length) > 1) ++length;
        Bits(0, length);
        Bits(coded, length + 1);
    }
    // The stop bit and zeros to the byte's end.
    std::vector<std::uint8_t> Finish() {
        Bit(1);
        while (m_count % 8 != 0) Bit(0);
        return m_bytes;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_count = 0;
};

std::vector<std::uint8_t> Unescape(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> out;
    int zeros = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // 00 00 03 01 becomes 00 00 01; the count restarts so that a second escape right after is
        // found too.
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

std::vector<std::uint8_t> Escape(const std::vector<std::uint8_t>& rbsp) {
    std::vector<std::uint8_t> out;
    int zeros = 0;
    for (std::uint8_t byte : rbsp) {
        // The count restarts at the inserted 3, so 00 00 00 00 becomes 00 00 03 00 00.
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    return out;
}

// The SPS body (after its NAL header) with the size fields replaced.
std::vector<std::uint8_t> RewriteSps(const std::vector<std::uint8_t>& rbsp, int widthMbs,
                                     int heightMbs) {
    // Profiles whose set carries chroma format and bit depth fields before the common ones.
    static const std::set<unsigned> kHighProfiles = {100, 110, 122, 244, 44,  83,
                                                     86,  118, 128, 138, 139, 134};
    BitReader in(rbsp);
    BitWriter out;
    auto copyBits = [&](int count) { out.Bits(in.Bits(count), count); };
    auto copyUe = [&] { return out.Ue(in.Ue()), 0; };
    const unsigned profile = in.Bits(8);
    out.Bits(profile, 8);
    copyBits(16);
    copyUe();
    if (kHighProfiles.count(profile) != 0) {
        const unsigned chroma = in.Ue();
        out.Ue(chroma);
        if (chroma == 3) copyBits(1);
        copyUe();
        copyUe();
        copyBits(1);
        const unsigned scaling = in.Bits(1);
        // The lists would have to be parsed to find the size fields behind them.
        if (scaling != 0) throw std::runtime_error("SPS with scaling matrices");
        out.Bits(0, 1);
    }
    copyUe();
    const unsigned pocType = in.Ue();
    out.Ue(pocType);
    if (pocType == 0) copyUe();
    if (pocType == 1) throw std::runtime_error("SPS with POC type 1");
    copyUe();
    copyBits(1);
    // The old sizes are read only to move past them; the new ones are stored minus one, so 120
    // macroblocks are written as 119.
    in.Ue();
    in.Ue();
    out.Ue(static_cast<unsigned>(widthMbs - 1));
    out.Ue(static_cast<unsigned>(heightMbs - 1));
    // The rest up to the stop bit as it was.
    std::size_t stop = rbsp.size() * 8;
    while (stop > 0 && ((rbsp[(stop - 1) / 8] >> (7 - (stop - 1) % 8)) & 1) == 0) --stop;
    while (in.Position() + 1 < stop) out.Bit(in.Bit());
    // The copy ends just before the old stop bit because Finish adds its own.
    return out.Finish();
}

}  // namespace

std::vector<std::uint8_t> SpsResizer::Resize(const std::vector<std::uint8_t>& payload, int widthMbs,
                                             int heightMbs) {
    // NAL units between three-byte start codes (a four-byte one ends in one).
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 3 <= payload.size(); ++i) {
        if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1) starts.push_back(i + 3);
    }
    for (std::size_t n = 0; n < starts.size(); ++n) {
        const std::size_t begin = starts[n];
        if (begin >= payload.size() || (payload[begin] & 0x1f) != 7) continue;
        // Zeros before the next start code are not part of the unit; they return with the tail
        // copied from end.
        std::size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : payload.size();
        while (end > begin + 1 && payload[end - 1] == 0) --end;
        const std::vector<std::uint8_t> sps =
            RewriteSps(Unescape(payload.data() + begin + 1, end - begin - 1), widthMbs, heightMbs);
        // The extra byte keeps the NAL header, which RewriteSps never sees.
        std::vector<std::uint8_t> out(payload.begin(),
                                      payload.begin() + static_cast<std::ptrdiff_t>(begin) + 1);
        const std::vector<std::uint8_t> escaped = Escape(sps);
        out.insert(out.end(), escaped.begin(), escaped.end());
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(end), payload.end());
        return out;
    }
    throw std::runtime_error("no SPS in the payload");
}

}  // namespace media_test

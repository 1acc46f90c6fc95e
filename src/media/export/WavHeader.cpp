/*
 * Lays out a WAV header field by field in a fixed array. WavHeader makes the calls in file order,
 * and LittleEndian keeps the write position, so the order of the calls is the layout. Sizes stay
 * 64-bit until they are written, where they are capped instead of wrapping.
 */
#include "WavHeader.h"

#include <algorithm>

namespace localplayer {
namespace {

constexpr std::uint16_t kWavePcm = 1;
constexpr std::uint16_t kWaveALaw = 6;
constexpr std::uint16_t kWaveMuLaw = 7;
// What the RIFF chunk holds besides the samples.
constexpr std::uint64_t kRiffOverhead = kWavHeaderBytes - 8;
constexpr std::uint64_t kLargest = 0xFFFFFFFFULL;

// Both PCM widths share one tag; the bits-per-sample field tells them apart.
std::uint16_t FormatTag(AudioCodec codec) {
    switch (codec) {
        case AudioCodec::ALaw:
            return kWaveALaw;
        case AudioCodec::MuLaw:
            return kWaveMuLaw;
        case AudioCodec::Pcm16:
        case AudioCodec::PcmU8:
            return kWavePcm;
    }
    return kWavePcm;
}

// Appends fields at a moving position without a bounds check: the widths written must add up to no
// more than kWavHeaderBytes. The calls in WavHeader come to exactly 44.
class LittleEndian {
public:
    explicit LittleEndian(std::array<std::uint8_t, kWavHeaderBytes>& bytes) : m_bytes(bytes) {}
    void Tag(const char (&tag)[5]) {
        for (int i = 0; i < 4; ++i) {
            m_bytes[m_at++] = static_cast<std::uint8_t>(tag[i]);
        }
    }
    void U16(std::uint16_t v) {
        m_bytes[m_at++] = static_cast<std::uint8_t>(v & 0xff);
        m_bytes[m_at++] = static_cast<std::uint8_t>(v >> 8);
    }
    // Takes 64 bits so that a larger value becomes 0xFFFFFFFF rather than its low half. The low
    // word goes first: 8000 (0x1F40) is stored as 40 1F 00 00.
    void U32(std::uint64_t v) {
        const auto value = static_cast<std::uint32_t>(std::min(v, kLargest));
        U16(static_cast<std::uint16_t>(value & 0xffff));
        U16(static_cast<std::uint16_t>(value >> 16));
    }

private:
    std::array<std::uint8_t, kWavHeaderBytes>& m_bytes;
    std::size_t m_at = 0;
};

}  // namespace

std::array<std::uint8_t, kWavHeaderBytes> WavHeader(const AudioFormat& format,
                                                    std::uint64_t dataBytes) {
    std::array<std::uint8_t, kWavHeaderBytes> bytes{};
    LittleEndian out(bytes);
    // The data chunk is padded to an even size.
    const std::uint64_t padded = dataBytes + (dataBytes % 2);
    out.Tag("RIFF");
    // The RIFF size leaves out its own tag and size field but counts the pad byte: 1001 data bytes
    // give 1002 + 36 = 1038. The comparison comes before the sum matters, so an unknown size of
    // all ones is not wrapped to a small number.
    out.U32(dataBytes >= kLargest - kRiffOverhead ? kLargest : padded + kRiffOverhead);
    out.Tag("WAVE");
    out.Tag("fmt ");
    out.U32(16);
    out.U16(FormatTag(format.codec));
    out.U16(static_cast<std::uint16_t>(format.channels));
    out.U32(static_cast<std::uint32_t>(format.rate));
    out.U32(static_cast<std::uint64_t>(format.rate) * format.BytesPerFrame());
    out.U16(static_cast<std::uint16_t>(format.BytesPerFrame()));
    out.U16(static_cast<std::uint16_t>(format.BytesPerSample() * 8));
    out.Tag("data");
    // The data size is the unpadded one, 1001 in the same example.
    out.U32(dataBytes);
    return bytes;
}

}  // namespace localplayer

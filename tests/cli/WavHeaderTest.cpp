// The WAV header of the extracted audio, field by field, for each codec the
// recordings carry, with sizes known, odd, and not known (a pipe).
#include <gtest/gtest.h>

#include <cstdint>

#include "WavHeader.h"

namespace localplayer {
namespace {

// The helpers read little-endian numbers and four-letter tags out of a finished header at fixed
// byte offsets, and the two tests compare those fields with the values expected. The first goes
// through the codecs with a known even size, the second through odd, unknown and oversized
// payloads.
std::uint32_t U32(const std::array<std::uint8_t, kWavHeaderBytes>& h, std::size_t at) {
    // Without the cast the top byte would be shifted as an int, and a value such as 0xFF would run
    // into the sign bit.
    return h[at] | (h[at + 1] << 8) | (h[at + 2] << 16) |
           (static_cast<std::uint32_t>(h[at + 3]) << 24);
}
std::uint16_t U16(const std::array<std::uint8_t, kWavHeaderBytes>& h, std::size_t at) {
    return static_cast<std::uint16_t>(h[at] | (h[at + 1] << 8));
}
std::string Tag(const std::array<std::uint8_t, kWavHeaderBytes>& h, std::size_t at) {
    return std::string(h.begin() + static_cast<std::ptrdiff_t>(at),
                       h.begin() + static_cast<std::ptrdiff_t>(at) + 4);
}

TEST(WavHeaderTest, DescribesThePayloadsAsTheyAre) {
    const struct {
        AudioFormat format;
        std::uint16_t tag;
        std::uint16_t blockAlign;
        std::uint16_t bits;
    } cases[] = {
        {{AudioCodec::Pcm16, 8000, 1}, 1, 2, 16}, {{AudioCodec::Pcm16, 16000, 2}, 1, 4, 16},
        {{AudioCodec::PcmU8, 8000, 1}, 1, 1, 8},  {{AudioCodec::ALaw, 8000, 1}, 6, 1, 8},
        {{AudioCodec::MuLaw, 8000, 1}, 7, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto h = WavHeader(c.format, 1000);
        EXPECT_EQ(Tag(h, 0), "RIFF");
        // RIFF counts what follows its own size field: 36 more header bytes and 1000 of data.
        EXPECT_EQ(U32(h, 4), 1036u);
        EXPECT_EQ(Tag(h, 8), "WAVE");
        EXPECT_EQ(Tag(h, 12), "fmt ");
        EXPECT_EQ(U32(h, 16), 16u);
        EXPECT_EQ(U16(h, 20), c.tag);
        EXPECT_EQ(U16(h, 22), c.format.channels);
        EXPECT_EQ(U32(h, 24), static_cast<std::uint32_t>(c.format.rate));
        // Bytes per second: 16000 Hz stereo Pcm16 gives 16000 * 4 = 64000.
        EXPECT_EQ(U32(h, 28), static_cast<std::uint32_t>(c.format.rate) * c.blockAlign);
        EXPECT_EQ(U16(h, 32), c.blockAlign);
        EXPECT_EQ(U16(h, 34), c.bits);
        EXPECT_EQ(Tag(h, 36), "data");
        EXPECT_EQ(U32(h, 40), 1000u);
    }
}

TEST(WavHeaderTest, SizesThatRiffCannotCountAreTheLargest) {
    const AudioFormat mono{AudioCodec::MuLaw, 8000, 1};
    // An odd data chunk is padded by one byte, which RIFF counts.
    EXPECT_EQ(U32(WavHeader(mono, 1001), 4), 1038u);
    // The chunk's own size leaves the padding byte out.
    EXPECT_EQ(U32(WavHeader(mono, 1001), 40), 1001u);
    // 5 << 30 cut to 32 bits would read as 1 << 30, a believable but wrong size.
    for (const std::uint64_t unknown : {~std::uint64_t{0}, std::uint64_t{5} << 30}) {
        const auto h = WavHeader(mono, unknown);
        EXPECT_EQ(U32(h, 4), 0xFFFFFFFFu);
        EXPECT_EQ(U32(h, 40), 0xFFFFFFFFu);
    }
}

}  // namespace
}  // namespace localplayer

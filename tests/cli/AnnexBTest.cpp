#include "AnnexB.h"

#include <gtest/gtest.h>

namespace localplayer {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(AnnexBTest, StartCodesBecomeLengths) {
    const struct {
        Bytes stream;
        Bytes converted;
    } cases[] = {
        // Four- and three-byte start codes; zeros that trail a unit go.
        {{0, 0, 0, 1, 0x67, 0xaa, 0, 0, 1, 0x68, 0xbb, 0, 0, 0, 0, 1, 0x65, 0xcc, 0, 1},
         {0, 0, 0, 2, 0x67, 0xaa, 0, 0, 0, 2, 0x68, 0xbb, 0, 0, 0, 4, 0x65, 0xcc, 0, 1}},
        // 00 00 03 is emulation prevention inside a unit, not a start code.
        {{0, 0, 1, 0x41, 0, 0, 3, 1, 0, 1}, {0, 0, 0, 7, 0x41, 0, 0, 3, 1, 0, 1}},
        {{0x41, 0x42}, {}},
        {{0, 0, 1}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Bytes out;
        AppendLengthPrefixed(c.stream, out);
        EXPECT_EQ(out, c.converted);
    }
}

// Start codes are looked for many bytes at a time; each place a start code
// can take, within the stream and near its end, is found.
TEST(AnnexBTest, StartCodesAreFoundAtEveryPlaceOfALongStream) {
    const auto append = [](Bytes& to, const Bytes& from) {
        for (const unsigned char b : from) {
            to.push_back(b);
        }
    };
    const auto unit = [](unsigned char type, size_t size, unsigned char fill) {
        Bytes u = {type};
        u.resize(size, fill);
        // Emulation prevention inside the unit.
        if (size > 8) {
            u[size / 2] = 0;
            u[size / 2 + 1] = 0;
            u[size / 2 + 2] = 3;
        }
        return u;
    };
    const auto lengthOf = [](const Bytes& u) {
        const auto n = static_cast<unsigned>(u.size());
        return Bytes{static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    };
    for (size_t first = 1; first < 150; ++first) {
        for (const size_t second : {size_t{1}, size_t{2}, size_t{40}, size_t{70}, size_t{200}}) {
            const Bytes a = unit(0x41, first, 0x55);
            const Bytes b = unit(0x65, second, 0x77);
            Bytes stream;
            append(stream, {0, 0, 0, 1});
            append(stream, a);
            append(stream, {0, 0, 1});
            append(stream, b);
            Bytes expected;
            append(expected, lengthOf(a));
            append(expected, a);
            append(expected, lengthOf(b));
            append(expected, b);
            Bytes out;
            AppendLengthPrefixed(stream, out);
            ASSERT_EQ(out, expected) << "units of " << first << " and " << second << " bytes";
        }
    }
}

TEST(AnnexBTest, TheConfigurationRecordHoldsTheParameterSets) {
    // Baseline (66): no chroma fields follow the sets.
    const Bytes baseline = {0, 0, 0,    1,    0x67, 66,   0xc0, 30, 0xf4, 0,    0,
                            0, 1, 0x68, 0xce, 0x38, 0x80, 0,    0,  1,    0x65, 0x88};
    EXPECT_EQ(AvcConfiguration(baseline),
              (Bytes{1,    66, 0xc0, 30, 0xff, 0xe1, 0,    5,    0x67, 66,
                     0xc0, 30, 0xf4, 1,  0,    4,    0x68, 0xce, 0x38, 0x80}));
    // High (100): sps id 0 (1), chroma 1 (010), luma 0 (1), chroma depth 0 (1).
    const Bytes high = {0, 0, 1, 0x67, 100, 0, 31, 0b10101100, 0, 0, 1, 0x68, 0xee};
    const auto avcc = AvcConfiguration(high);
    ASSERT_TRUE(avcc.has_value());
    const Bytes tail(avcc->end() - 4, avcc->end());
    EXPECT_EQ(tail, (Bytes{0xfd, 0xf8, 0xf8, 0}));
    EXPECT_FALSE(AvcConfiguration(Bytes{0, 0, 1, 0x65, 0x88}).has_value());
}

}  // namespace
}  // namespace localplayer

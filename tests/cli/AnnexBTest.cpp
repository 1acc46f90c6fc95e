#include "AnnexB.h"

#include <gtest/gtest.h>

namespace lpcli {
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
}  // namespace lpcli

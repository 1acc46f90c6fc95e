// A bitmap read in its own bytes gives the picture that FFmpeg's bitmap
// decoder gives, whichever way its rows run; others go to that decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PictureCodec.h"

namespace {

// The multiplier 37 is odd, so the byte values repeat only after 256 steps. The small pictures
// here stay below that, so a swapped row, column or colour channel changes the comparison.
localplayer::Picture Pattern(int width, int height) {
    localplayer::Picture picture(width, height);
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        picture.rgb[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return picture;
}

// Overwrites four bytes in place, lowest first, so the vector must already reach at + 4.
void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The bitmap with its rows top first, as a negative height says.
std::vector<std::uint8_t> TopDown(std::vector<std::uint8_t> bitmap, int width, int height) {
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    // Counting back from the end finds the pixels only when rows carry no padding. A width of 4
    // gives rows of 12 bytes, already a multiple of four, so the pixels are the last 36 bytes.
    const std::size_t start = bitmap.size() - row * height;
    std::vector<std::uint8_t> flipped(bitmap.begin(), bitmap.begin() + start);
    for (int y = height; y-- > 0;) {
        flipped.insert(flipped.end(), bitmap.begin() + start + y * row,
                       bitmap.begin() + start + (y + 1) * row);
    }
    // Byte 22 is the height field: 14 bytes of file header, then 8 into the info header. For
    // height 3 it becomes 0xFFFFFFFD, which is -3 in two's complement.
    PutLe32(flipped, 22, static_cast<std::uint32_t>(-height));
    return flipped;
}

// What the decoder gives, or its failure's words.
struct Read {
    std::optional<localplayer::Picture> picture;
    std::string failure;
};

// Forwarding keeps the argument's type and value category, so a span and a temporary vector each
// reach DecodeBitmap as what they are. Exceptions other than std::runtime_error pass through and
// fail the test.
template <class Bytes>
Read ReadBitmap(Bytes&& bytes) {
    try {
        return {localplayer::DecodeBitmap(std::forward<Bytes>(bytes)), {}};
    } catch (const std::runtime_error& e) {
        return {std::nullopt, e.what()};
    }
}

TEST(PictureCodecTest, ABitmapReadInItsOwnBytesIsThePictureFfmpegReads) {
    const localplayer::Picture even = Pattern(4, 3);  // rows of 12 bytes
    const localplayer::Picture padded = Pattern(5, 3);
    const std::vector<std::uint8_t> bottomUp = localplayer::EncodeBitmap(even);
    std::vector<std::uint8_t> cut = bottomUp;
    // Takes 5 of the 36 pixel bytes away while the headers still promise three full rows.
    cut.resize(cut.size() - 5);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bitmap;
        std::optional<localplayer::Picture> picture;
    } cases[] = {
        {"bottom-up", bottomUp, even},
        {"top-down", TopDown(bottomUp, 4, 3), even},
        {"padded rows", localplayer::EncodeBitmap(padded), padded},
        {"cut short", cut, std::nullopt},
        {"not a bitmap", {'P', 'N', 'G', 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read ffmpeg = ReadBitmap(std::span<const std::uint8_t>(c.bitmap));
        // Hands over a copy, as the case's own bytes must outlive the call.
        const Read own = ReadBitmap(std::vector<std::uint8_t>(c.bitmap));
        ASSERT_EQ(own.picture.has_value(), ffmpeg.picture.has_value());
        EXPECT_EQ(own.failure, ffmpeg.failure);
        if (!own.picture) continue;
        EXPECT_EQ(own.picture->width, ffmpeg.picture->width);
        EXPECT_EQ(own.picture->height, ffmpeg.picture->height);
        EXPECT_EQ(own.picture->rgb, ffmpeg.picture->rgb);
        // Comparing with the source picture as well catches both readers agreeing on a wrong
        // result.
        if (c.picture) {
            EXPECT_EQ(own.picture->rgb, c.picture->rgb);
        }
    }
}

}  // namespace

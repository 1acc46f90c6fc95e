// Rewrites the picture size that an H.264 key frame's sequence parameter set
// declares, leaving its slices as they are: a small picture's slices under an
// enormous declared size, as a hostile or broken stream sends them.
#ifndef TESTS_DECODER_SPS_RESIZER_H
#define TESTS_DECODER_SPS_RESIZER_H

#include <cstdint>
#include <vector>

namespace media_test {

class SpsResizer {
public:
    // The payload with its SPS declaring widthMbs x heightMbs macroblocks
    // (16 pixels each). Throws std::runtime_error for an SPS it cannot rewrite.
    static std::vector<std::uint8_t> Resize(const std::vector<std::uint8_t>& payload, int widthMbs,
                                            int heightMbs);
};

}  // namespace media_test

#endif

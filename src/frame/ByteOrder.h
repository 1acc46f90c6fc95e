// Little-endian loads and stores on byte arrays: recordings and the seek
// index cache are little-endian on every host.
#ifndef LOCALPLAYER_FRAME_BYTE_ORDER_H
#define LOCALPLAYER_FRAME_BYTE_ORDER_H

#include <cstdint>

inline std::uint16_t LoadLE16(const unsigned char* p) {
    // Both bytes are promoted to int before the shift, and the cast narrows the result: 34 12 in
    // memory gives 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadLE32(const unsigned char* p) {
    // Each byte is widened to unsigned first; as an int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t LoadLE32Signed(const unsigned char* p) {
    return static_cast<std::int32_t>(LoadLE32(p));
}

inline std::uint64_t LoadLE64(const unsigned char* p) {
    return static_cast<std::uint64_t>(LoadLE32(p)) |
           (static_cast<std::uint64_t>(LoadLE32(p + 4)) << 32);
}

inline void StoreLE64(unsigned char* p, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

#endif

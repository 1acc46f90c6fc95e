/*
 * Finds and reads back the reference files: PathOf places a name in the folder, and the two
 * loaders go through it. Payloads are stored back to back, each behind a four-byte little-endian
 * length.
 */
#include "ReferenceFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace wine_reference {

std::string PathOf(const std::string& name) {
    // Without the variable the current directory serves as the folder.
    const char* dir = std::getenv("LOCALPLAYER_WINE_REFERENCES");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

std::vector<std::vector<std::uint8_t>> LoadPayloads(const std::string& codec) {
    std::ifstream file(PathOf(PayloadsName(codec)), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    std::vector<std::vector<std::uint8_t>> payloads;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        // The top byte is widened to unsigned first, as shifting a promoted int by 24 could
        // overflow. Bytes 05 01 00 00 give 261.
        const std::uint32_t length = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 3]) << 24;
        at += 4;
        // Compared with the bytes left, so no sum can overflow. One length past the end discards
        // the whole list, not just the last payload.
        if (length > bytes.size() - at) return {};
        payloads.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return payloads;
}

test_support::RgbImage LoadPicture(const std::string& name) {
    return test_support::RgbImage::LoadPpm(PathOf(name));
}

}  // namespace wine_reference

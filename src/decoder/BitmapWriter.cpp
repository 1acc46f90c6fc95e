/*
 * Turns a decoded picture into a complete BMP file in memory, then puts it on disk through a
 * temporary file. Encode converts the picture to top-down BGR rows in m_rows, then builds the
 * headers and the flipped rows in m_file. Write starts on the disk only once Encode has succeeded,
 * so a picture that does not convert creates no file. Both buffers are members and keep their
 * capacity between snapshots.
 */
#include "BitmapWriter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstring>
#include <system_error>

#include "TemporaryFile.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// Pictures larger than this are not written: their file would pass 4 GiB.
constexpr int kMaxSide = 16384;

// Stores the lowest byte first whatever the processor's byte order: 54 in 4 bytes becomes 54, 0,
// 0, 0.
void PutLe(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// BITMAPFILEHEADER and BITMAPINFOHEADER: bottom-up rows, no compression.
void PutHeaders(std::uint8_t* at, int width, int height, std::uint32_t imageSize) {
    std::memset(at, 0, kHeadersSize);
    at[0] = 'B';
    at[1] = 'M';
    PutLe(at + 2, static_cast<std::uint32_t>(kHeadersSize) + imageSize, 4);
    PutLe(at + 10, static_cast<std::uint32_t>(kHeadersSize), 4);
    std::uint8_t* info = at + kFileHeaderSize;
    PutLe(info, static_cast<std::uint32_t>(kInfoHeaderSize), 4);
    PutLe(info + 4, static_cast<std::uint32_t>(width), 4);
    // A positive height declares the bottom row first, so it must agree with the row order Encode
    // writes.
    PutLe(info + 8, static_cast<std::uint32_t>(height), 4);
    PutLe(info + 12, 1, 2);   // planes
    PutLe(info + 14, 24, 2);  // bits per pixel
    PutLe(info + 20, imageSize, 4);
    PutLe(info + 24, 2835, 4);  // 72 dpi
    PutLe(info + 28, 2835, 4);
}

bool WriteAll(std::FILE* file, const std::vector<std::uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

bool BitmapWriter::Encode(const AVFrame* picture) {
    const int width = picture->width;
    const int height = picture->height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The
    // zero fill below keeps the padding defined.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    m_rows.assign(rowBytes * static_cast<std::size_t>(height), 0);
    const PictureRect whole{0, 0, width, height};
    if (!m_converter.Convert(picture, whole, PictureConverter::Layout::Bgr24, width, height,
                             m_rows.data(), static_cast<int>(rowBytes))) {
        return false;
    }
    const auto imageSize = static_cast<std::uint32_t>(m_rows.size());
    m_file.resize(kHeadersSize + m_rows.size());
    PutHeaders(m_file.data(), width, height, imageSize);
    // Bitmaps store the bottom row first.
    for (int y = 0; y < height; ++y) {
        std::memcpy(m_file.data() + kHeadersSize + static_cast<std::size_t>(y) * rowBytes,
                    m_rows.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes, rowBytes);
    }
    return true;
}

bool BitmapWriter::Write(const AVFrame* picture, const std::string& path) {
    if (picture == nullptr || path.empty() || !Encode(picture)) return false;
    try {
        // Fresh for every call: two instances may write the same path.
        TemporaryFile file(path);
        // The move runs only after a full write, and a result that tests true counts as failure.
        return WriteAll(file.Stream(), m_file) && !file.MoveInPlace(true);
    } catch (const std::system_error&) {
        return false;
    }
}

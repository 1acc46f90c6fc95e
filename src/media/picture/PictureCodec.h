// Pictures in and out of files through FFmpeg's codecs: the decoder
// library's bitmaps in, PNG, JPEG and bitmaps out, and scaling for thumbnails. Failures throw
// std::runtime_error with the cause in words.
#ifndef LOCALPLAYER_MEDIA_PICTURE_PICTURE_CODEC_H
#define LOCALPLAYER_MEDIA_PICTURE_PICTURE_CODEC_H

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Picture.h"

struct AVFrame;

namespace localplayer {

// A decoded frame's pixels as RGB, at its own size.
Picture PictureOfFrame(const AVFrame& frame);
// A Windows bitmap (BMP) file's bytes.
Picture DecodeBitmap(std::span<const std::uint8_t> file);
// The same, in the file's own bytes where it is an uncompressed 24-bit
// bitmap whose rows need no padding (a 1080p picture is 6 MB in each form).
Picture DecodeBitmap(std::vector<std::uint8_t>&& file);
// The bytes of a PNG file.
std::vector<std::uint8_t> EncodePng(const Picture& picture);
// A 24-bit Windows bitmap (BMP) file, as the decoder library's snapshots.
std::vector<std::uint8_t> EncodeBitmap(const Picture& picture);
// A baseline JPEG (JFIF), 4:2:0, at a quality that keeps the picture's
// detail (FFmpeg's quantiser scale 2).
std::vector<std::uint8_t> EncodeJpeg(const Picture& picture);
Picture ScalePicture(const Picture& picture, int width, int height);
// The width and height of the picture that one video payload of `codec`
// (FFmpeg's id) decodes to.
std::pair<int, int> DecodedSize(int codec, std::span<const std::uint8_t> payload);

}  // namespace localplayer

#endif

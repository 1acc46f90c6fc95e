/*
 * Converts between pictures in memory and encoded images through libavcodec and libswscale.
 * Decoding goes through DecodeOne and ToPicture; encoding opens a codec for the picture's size,
 * wraps or converts the pixels into a frame and passes it to EncodeFrame. A codec context serves a
 * single image, since it is drained to get the result out. Plain 24-bit bitmaps can skip FFmpeg
 * and are rearranged in their own buffer. Failures reported by FFmpeg become std::runtime_error.
 */
#include "PictureCodec.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "media/FfmpegHandles.h"

namespace localplayer {
namespace {

std::string AvText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// FFmpeg reports errors as negative numbers; zero and positive results pass.
void Check(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(std::string(what) + ": " + AvText(result));
    }
}

// JPEG's quantiser scale: 2 of FFmpeg's 1 to 31, as `ffmpeg -q:v 2`.
constexpr int kJpegQuality = 2;

// `picture` is null for a decoder, which learns the size from the data. An encoder needs size,
// pixel format and time base before avcodec_open2.
CodecPtr OpenCodec(bool encoder, AVCodecID id, const Picture* picture,
                   AVPixelFormat format = AV_PIX_FMT_RGB24) {
    const AVCodec* codec = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
    if (codec == nullptr) {
        throw std::runtime_error(std::string("FFmpeg's libavcodec has no ") + avcodec_get_name(id) +
                                 (encoder ? " encoder" : " decoder"));
    }
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        throw std::runtime_error("out of memory");
    }
    if (picture != nullptr) {
        context->width = picture->width;
        context->height = picture->height;
        context->pix_fmt = format;
        context->time_base = AVRational{1, 1};
        if (id == AV_CODEC_ID_MJPEG) {
            // The flag makes the encoder use a fixed quality, which global_quality expects in
            // lambda units, hence the factor.
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = FF_QP2LAMBDA * kJpegQuality;
            context->color_range = AVCOL_RANGE_JPEG;
        }
    }
    Check(avcodec_open2(context.get(), codec, nullptr), "cannot open the codec");
    return context;
}

// Copies any frame into a picture, converting its pixels.
Picture ToPicture(const AVFrame& frame, int width, int height) {
    ScalePtr scale(sws_getContext(frame.width, frame.height,
                                  static_cast<AVPixelFormat>(frame.format), width, height,
                                  AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scale) {
        throw std::runtime_error("cannot convert the picture's pixels");
    }
    Picture picture(width, height);
    // RGB24 is packed, so just the first of the four planes is used, with rows of width * 3 bytes
    // as Picture keeps them.
    std::uint8_t* planes[4] = {picture.rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 3, 0, 0, 0};
    sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    return picture;
}

// A frame over the picture's own RGB bytes, which it does not own.
FramePtr FrameOf(const Picture& picture) {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        throw std::runtime_error("out of memory");
    }
    frame->width = picture.width;
    frame->height = picture.height;
    frame->format = AV_PIX_FMT_RGB24;
    // The const_cast is there because AVFrame has no const data pointer. The picture has to
    // outlive the frame and keep its buffer in place.
    frame->data[0] = const_cast<std::uint8_t*>(picture.rgb.data());
    frame->linesize[0] = picture.width * 3;
    return frame;
}

}  // namespace

namespace {

// The picture of one payload alone: the end of the stream follows it, so
// that a decoder that holds frames back gives it out.
FramePtr DecodeOne(AVCodecID id, std::span<const std::uint8_t> bytes, const char* what) {
    CodecPtr codec = OpenCodec(false, id, nullptr);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) {
        throw std::runtime_error("out of memory");
    }
    // The packet only borrows the bytes: the decoder copies what it keeps.
    packet->data = const_cast<std::uint8_t*>(bytes.data());
    packet->size = static_cast<int>(bytes.size());
    Check(avcodec_send_packet(codec.get(), packet.get()), what);
    Check(avcodec_send_packet(codec.get(), nullptr), what);
    // A payload that yields no picture fails here too, because "needs more data" and "end of
    // stream" are negative results as well.
    Check(avcodec_receive_frame(codec.get(), frame.get()), what);
    return frame;
}

}  // namespace

Picture PictureOfFrame(const AVFrame& frame) { return ToPicture(frame, frame.width, frame.height); }

Picture DecodeBitmap(std::span<const std::uint8_t> file) {
    const FramePtr frame = DecodeOne(AV_CODEC_ID_BMP, file, "not a readable bitmap");
    return ToPicture(*frame, frame->width, frame->height);
}

namespace {

// Low byte first: 0x36 0x00 reads as 54. The caller makes sure that the bytes exist.
std::uint32_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

// Larger than any picture of a recording.
constexpr std::int64_t kMostBitmapSide = 1 << 14;
// The 14-byte file header and the 40-byte info header.
constexpr std::size_t kBitmapHeaders = 54;

}  // namespace

// Reuses the file's buffer for the picture, with no second copy of the pixels. This covers
// uncompressed 24-bit files; others, and those with unexpected sizes, go to FFmpeg. The length is
// tested first, so the header fields read afterwards lie within the file.
Picture DecodeBitmap(std::vector<std::uint8_t>&& file) {
    if (file.size() < kBitmapHeaders || file[0] != 'B' || file[1] != 'M' || Le16(file, 28) != 24 ||
        Le32(file, 30) != 0) {
        return DecodeBitmap(std::span<const std::uint8_t>(file));
    }
    // Width and height are signed in the file. Held in 64 bits, even the lowest 32-bit height can
    // be negated, and row * height cannot overflow once the sides are within the limit.
    const std::int64_t width = static_cast<std::int32_t>(Le32(file, 18));
    const std::int64_t signedHeight = static_cast<std::int32_t>(Le32(file, 22));
    const std::int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    const std::int64_t row = width * 3;
    const std::int64_t start = Le32(file, 10);
    // Bitmap rows are padded to a multiple of 4 bytes, but Picture has no padding, so only widths
    // that need none stay here: 704 * 3 = 2112 divides by 4, while 702 * 3 = 2106 does not and
    // goes to FFmpeg.
    if (width <= 0 || width > kMostBitmapSide || height == 0 || height > kMostBitmapSide ||
        row % 4 != 0 || start < static_cast<std::int64_t>(kBitmapHeaders) ||
        start + row * height > static_cast<std::int64_t>(file.size())) {
        return DecodeBitmap(std::span<const std::uint8_t>(file));
    }
    std::uint8_t* pixels = file.data() + start;
    // Bottom-up rows unless the height says otherwise.
    if (signedHeight > 0) {
        // Swaps rows from both ends towards the middle. With 5 rows, 0 trades with 4 and 1 with 3,
        // and row 2 stays.
        for (std::int64_t y = 0; y < height / 2; ++y) {
            std::swap_ranges(pixels + y * row, pixels + (y + 1) * row,
                             pixels + (height - 1 - y) * row);
        }
    }
    // Blue, green, red to red, green, blue.
    for (std::int64_t i = 0; i < row * height; i += 3) std::swap(pixels[i], pixels[i + 2]);
    // Moves the pixels to the front over the headers, then cuts off whatever followed them, which
    // leaves exactly width * 3 * height bytes.
    file.erase(file.begin(), file.begin() + start);
    file.resize(static_cast<std::size_t>(row * height));
    // Built empty and filled by hand, because the sized constructor would allocate a buffer just
    // to have it replaced.
    Picture picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb = std::move(file);
    return picture;
}

// `codec` is an AVCodecID as a number. The size comes from really decoding the payload, so one
// that gives no picture throws.
std::pair<int, int> DecodedSize(int codec, std::span<const std::uint8_t> payload) {
    const FramePtr frame =
        DecodeOne(static_cast<AVCodecID>(codec), payload, "not a readable picture");
    return {frame->width, frame->height};
}

Picture ScalePicture(const Picture& picture, int width, int height) {
    return ToPicture(*FrameOf(picture), width, height);
}

namespace {

// Sends the one frame, then null for the end of the stream, so that an encoder that holds packets
// back gives it out. The codec takes no further frame after that.
std::vector<std::uint8_t> EncodeFrame(AVCodecContext& codec, AVFrame& frame, const char* what) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        throw std::runtime_error("out of memory");
    }
    frame.pts = 0;
    Check(avcodec_send_frame(&codec, &frame), what);
    Check(avcodec_send_frame(&codec, nullptr), what);
    Check(avcodec_receive_packet(&codec, packet.get()), what);
    // Copied out, since the packet frees its bytes on return.
    return {packet->data, packet->data + packet->size};
}

// The picture in full-range 4:2:0, as JPEG keeps it.
FramePtr JpegFrameOf(const Picture& picture) {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        throw std::runtime_error("out of memory");
    }
    frame->width = picture.width;
    frame->height = picture.height;
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->color_range = AVCOL_RANGE_JPEG;
    // Allocates the planes from the size and format set above, so those have to come first. Unlike
    // FrameOf's, this frame owns its pixels.
    Check(av_frame_get_buffer(frame.get(), 0), "cannot encode JPEG");
    // Plain 4:2:0 with the full range asked for, the same planes, without
    // swscale's warning about the JPEG-range formats.
    ScalePtr scale(sws_getContext(picture.width, picture.height, AV_PIX_FMT_RGB24, picture.width,
                                  picture.height, AV_PIX_FMT_YUV420P,
                                  SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scale) {
        throw std::runtime_error("cannot convert the picture's pixels");
    }
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Both ranges are 1 for full range, with BT.601 coefficients on either side. Brightness 0 and
    // 1 << 16 for contrast and saturation, which is 1.0 in 16.16 fixed point, leave the colours
    // unchanged.
    sws_setColorspaceDetails(scale.get(), bt601, 1, bt601, 1, 0, 1 << 16, 1 << 16);
    const FramePtr rgb = FrameOf(picture);
    sws_scale(scale.get(), rgb->data, rgb->linesize, 0, picture.height, frame->data,
              frame->linesize);
    return frame;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Picture& picture) {
    CodecPtr codec = OpenCodec(true, AV_CODEC_ID_PNG, &picture);
    return EncodeFrame(*codec, *FrameOf(picture), "cannot encode PNG");
}

std::vector<std::uint8_t> EncodeBitmap(const Picture& picture) {
    // Windows bitmaps hold blue, green, red.
    Picture bgr = picture;
    // Works on a copy, so the caller's picture keeps its red, green, blue order.
    for (std::size_t i = 0; i + 2 < bgr.rgb.size(); i += 3) {
        std::swap(bgr.rgb[i], bgr.rgb[i + 2]);
    }
    CodecPtr codec = OpenCodec(true, AV_CODEC_ID_BMP, &bgr, AV_PIX_FMT_BGR24);
    FramePtr frame = FrameOf(bgr);
    // FrameOf labels its bytes RGB24; after the swap the label has to match the format the encoder
    // was opened with.
    frame->format = AV_PIX_FMT_BGR24;
    return EncodeFrame(*codec, *frame, "cannot encode a bitmap");
}

std::vector<std::uint8_t> EncodeJpeg(const Picture& picture) {
    CodecPtr codec = OpenCodec(true, AV_CODEC_ID_MJPEG, &picture, AV_PIX_FMT_YUVJ420P);
    // The encoder was opened for YUVJ420P, so the RGB bytes are converted first rather than
    // wrapped as for PNG.
    return EncodeFrame(*codec, *JpegFrameOf(picture), "cannot encode JPEG");
}

}  // namespace localplayer

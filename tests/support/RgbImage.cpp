/*
 * Holds a picture as RGB bytes, three per pixel and row after row without padding, and crops it,
 * compares it or moves it to and from files. The PPM functions and the PSNR sum run over the whole
 * pixel buffer at once and rely on that packing. LoadPpm reports failure as an empty image, while
 * the two savers return false.
 */
#include "RgbImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>

#include "FfmpegHandles.h"

namespace test_support {

RgbImage::RgbImage(int width, int height)
    : m_width(width), m_height(height), m_pixels(static_cast<std::size_t>(width) * height * 3) {}

Rgb RgbImage::At(int x, int y) const {
    const std::uint8_t* p = m_pixels.data() + Offset(x, y);
    return {p[0], p[1], p[2]};
}

void RgbImage::Set(int x, int y, Rgb value) {
    std::uint8_t* p = m_pixels.data() + Offset(x, y);
    p[0] = value.r;
    p[1] = value.g;
    p[2] = value.b;
}

// The right and bottom edges are exclusive, and the rectangle must lie inside the image. Crop(10,
// 20, 14, 22) gives 4 x 2 pixels: row 20 becomes row 0, copied as 12 bytes from byte 30 on.
RgbImage RgbImage::Crop(int left, int top, int right, int bottom) const {
    RgbImage part(right - left, bottom - top);
    for (int y = top; y < bottom; ++y) {
        std::memcpy(part.Row(y - top), Row(y) + static_cast<std::size_t>(left) * 3,
                    static_cast<std::size_t>(part.Width()) * 3);
    }
    return part;
}

// The result is in decibels, higher meaning closer. If each byte differs by 5, the mean square
// error is 25 and the result is 10 * log10(65025 / 25), about 34.15. Images of different sizes, or
// empty ones, score 0.
double RgbImage::Psnr(const RgbImage& other) const {
    if (m_width != other.m_width || m_height != other.m_height || m_pixels.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < m_pixels.size(); ++i) {
        const double d = static_cast<double>(m_pixels[i]) - static_cast<double>(other.m_pixels[i]);
        sum += d * d;
    }
    // Identical images would divide by zero below, so they get a fixed finite score.
    if (sum == 0) return 99;
    const double mse = sum / static_cast<double>(m_pixels.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

bool RgbImage::SavePpm(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fprintf(file, "P6\n%d %d\n255\n", m_width, m_height) > 0 &&
                         std::fwrite(m_pixels.data(), 1, m_pixels.size(), file) == m_pixels.size();
    // Buffered bytes may reach the disk only on closing, so a failed fclose counts as a failed
    // save. It comes first in the condition so that the file is closed even after a failed write.
    return std::fclose(file) == 0 && written;
}

RgbImage RgbImage::LoadPpm(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    int width = 0, height = 0, depth = 0;
    RgbImage image;
    // One white-space byte ends the header.
    if (std::fscanf(file, "P6 %d %d %d", &width, &height, &depth) == 3 && depth == 255 &&
        width > 0 && height > 0 && width <= 16384 && height <= 16384 && std::fgetc(file) != EOF) {
        image = RgbImage(width, height);
        // A file with too few pixel bytes gives an empty image, not a partly black one.
        if (std::fread(image.m_pixels.data(), 1, image.m_pixels.size(), file) !=
            image.m_pixels.size()) {
            image = RgbImage();
        }
    }
    std::fclose(file);
    return image;
}

bool RgbImage::SavePng(const std::string& path) const {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    const localplayer::CodecPtr context(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
    const localplayer::FramePtr frame(av_frame_alloc());
    const localplayer::PacketPtr packet(av_packet_alloc());
    bool ok = context && frame && packet;
    if (ok) {
        context->width = m_width;
        context->height = m_height;
        context->pix_fmt = AV_PIX_FMT_RGB24;
        context->time_base = {1, 1};
        ok = avcodec_open2(context.get(), codec, nullptr) == 0;
    }
    if (ok) {
        frame->format = AV_PIX_FMT_RGB24;
        frame->width = m_width;
        frame->height = m_height;
        // FFmpeg sizes the buffer from the format, width and height set above, and may pad its
        // rows, hence the copy row by row.
        ok = av_frame_get_buffer(frame.get(), 0) == 0;
    }
    for (int y = 0; ok && y < m_height; ++y) {
        std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0], Row(y),
                    static_cast<std::size_t>(m_width) * 3);
    }
    ok = ok && avcodec_send_frame(context.get(), frame.get()) == 0 &&
         avcodec_receive_packet(context.get(), packet.get()) == 0;
    if (ok) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ok = file != nullptr && std::fwrite(packet->data, 1, static_cast<std::size_t>(packet->size),
                                            file) == static_cast<std::size_t>(packet->size);
        if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    }
    return ok;
}

}  // namespace test_support

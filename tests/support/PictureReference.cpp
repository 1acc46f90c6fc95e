/*
 * Decodes payloads with an FFmpeg decoder chosen by name and turns the newest picture into an
 * RgbImage, whole or as a scaled cut-out. The constructor opens the decoder or throws; Decode then
 * takes payloads in stream order, because the codec context carries state from one to the next,
 * and parks the newest frame in m_last. Picture and Scaled both convert m_last, so they need an
 * earlier Decode that returned true. LoadBitmap stands apart, with a decoder of its own for one
 * file.
 */
#include "PictureReference.h"

#include "FfmpegHandles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

namespace {

// The same conversion as the window makes: area averaging (bilinear when
// scaling up), accurate rounding, the range and matrix the stream says.
RgbImage Convert(const AVFrame* frame, int left, int top, int right, int bottom, int width,
                 int height) {
    RgbImage out(width, height);
    // The clone shares the pixel buffers but has its own size, crop fields and data pointers, so
    // cropping it leaves the caller's frame whole for the next call. The crop fields are margins,
    // not coordinates: in a frame 640 wide, left 40 and right 600 give margins of 40 and 40, and a
    // width of 560.
    const localplayer::FramePtr cropped(av_frame_clone(frame));
    cropped->crop_left = static_cast<std::size_t>(left);
    cropped->crop_top = static_cast<std::size_t>(top);
    cropped->crop_right = static_cast<std::size_t>(frame->width - right);
    cropped->crop_bottom = static_cast<std::size_t>(frame->height - bottom);
    // Without the unaligned flag FFmpeg may round the left edge to keep the data pointers aligned,
    // and the cut-out would start beside the requested column.
    av_frame_apply_cropping(cropped.get(), AV_FRAME_CROP_UNALIGNED);
    const localplayer::ScalePtr sws(sws_getContext(
        cropped->width, cropped->height, static_cast<AVPixelFormat>(cropped->format), width, height,
        AV_PIX_FMT_RGB24, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws) throw std::runtime_error("no conversion");
    std::uint8_t* planes[4] = {out.Row(0), nullptr, nullptr, nullptr};
    int strides[4] = {width * 3, 0, 0, 0};
    sws_scale(sws.get(), cropped->data, cropped->linesize, 0, cropped->height, planes, strides);
    return out;
}

}  // namespace

PictureReference::PictureReference(const std::string& codecName) {
    const AVCodec* codec = avcodec_find_decoder_by_name(codecName.c_str());
    if (codec == nullptr) throw std::runtime_error("no decoder " + codecName);
    m_context.reset(avcodec_alloc_context3(codec));
    if (!m_context || avcodec_open2(m_context.get(), codec, nullptr) < 0) {
        throw std::runtime_error("cannot open decoder " + codecName);
    }
    m_frame.reset(av_frame_alloc());
    m_last.reset(av_frame_alloc());
}

PictureReference::~PictureReference() = default;

bool PictureReference::Decode(const std::vector<std::uint8_t>& payload) {
    const localplayer::PacketPtr packet(av_packet_alloc());
    av_new_packet(packet.get(), static_cast<int>(payload.size()));
    std::copy(payload.begin(), payload.end(), packet->data);
    const int sent = avcodec_send_packet(m_context.get(), packet.get());
    if (sent < 0) return false;
    bool got = false;
    while (avcodec_receive_frame(m_context.get(), m_frame.get()) == 0) {
        // av_frame_move_ref overwrites its target without freeing it, so the old picture is
        // released first. If a payload yields several frames the last one stays; if it yields
        // none, m_last keeps the earlier picture.
        av_frame_unref(m_last.get());
        av_frame_move_ref(m_last.get(), m_frame.get());
        got = true;
    }
    return got;
}

RgbImage PictureReference::Picture() const {
    return Convert(m_last.get(), 0, 0, m_last->width, m_last->height, m_last->width,
                   m_last->height);
}

RgbImage PictureReference::Scaled(int left, int top, int right, int bottom, int width,
                                  int height) const {
    return Convert(m_last.get(), left, top, right, bottom, width, height);
}

RgbImage LoadBitmap(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    if (bytes.empty()) return {};
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
    const localplayer::CodecPtr context(avcodec_alloc_context3(codec));
    const localplayer::PacketPtr packet(av_packet_alloc());
    const localplayer::FramePtr frame(av_frame_alloc());
    RgbImage image;
    av_new_packet(packet.get(), static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), packet->data);
    // Only a bitmap that decodes to 24-bit BGR is taken; another pixel layout leaves the image
    // empty, as a failed decode does.
    if (avcodec_open2(context.get(), codec, nullptr) == 0 &&
        avcodec_send_packet(context.get(), packet.get()) == 0 &&
        avcodec_receive_frame(context.get(), frame.get()) == 0 &&
        frame->format == AV_PIX_FMT_BGR24) {
        image = RgbImage(frame->width, frame->height);
        for (int y = 0; y < frame->height; ++y) {
            const std::uint8_t* row =
                frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
            for (int x = 0; x < frame->width; ++x) {
                image.Set(x, y, {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
            }
        }
    }
    return image;
}

}  // namespace test_support

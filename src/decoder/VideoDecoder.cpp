#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace {

AVCodecID CodecIdOf(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::H264:
            return AV_CODEC_ID_H264;
        case VideoCodec::H265:
            return AV_CODEC_ID_HEVC;
        case VideoCodec::MJPEG:
            return AV_CODEC_ID_MJPEG;
        case VideoCodec::Unknown:
            break;
    }
    return AV_CODEC_ID_NONE;
}

bool IsDamaged(const AVFrame* frame) {
    return (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0;
}

}  // namespace

VideoDecoder::VideoDecoder()
    : m_packet(av_packet_alloc()), m_decoded(av_frame_alloc()), m_picture(av_frame_alloc()) {}

VideoDecoder::~VideoDecoder() {
    Close();
    av_frame_free(&m_picture);
    av_frame_free(&m_decoded);
    av_packet_free(&m_packet);
}

const AVFrame* VideoDecoder::Picture() const { return m_hasPicture ? m_picture : nullptr; }

void VideoDecoder::WaitForKeyFrame() {
    m_awaitKey = true;
    if (m_context != nullptr) avcodec_flush_buffers(m_context);
}

bool VideoDecoder::Open(VideoCodec codec) {
    Close();
    const AVCodec* decoder = avcodec_find_decoder(CodecIdOf(codec));
    if (decoder == nullptr) return false;
    m_context = avcodec_alloc_context3(decoder);
    if (m_context == nullptr) return false;
    // Cameras send no reordered frames: a picture comes out for every payload
    // at once. Slice threads keep that; frame threads would hold pictures back.
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_context->thread_type = FF_THREAD_SLICE;
    m_context->thread_count = 0;
    if (avcodec_open2(m_context, decoder, nullptr) < 0) {
        Close();
        return false;
    }
    m_codec = codec;
    return true;
}

void VideoDecoder::Close() {
    avcodec_free_context(&m_context);
    m_codec = VideoCodec::Unknown;
    m_awaitKey = true;
}

void VideoDecoder::Drop() { WaitForKeyFrame(); }

bool VideoDecoder::Decode(const std::uint8_t* data, int length) {
    if (data == nullptr || length <= 0 || m_packet == nullptr || m_decoded == nullptr) return false;
    const ProbeResult probe = CodecProbe::Probe(data, static_cast<std::size_t>(length));
    if (probe.codec == VideoCodec::Unknown) {
        Drop();
        return false;
    }
    if (probe.codec != m_codec) {
        if (!probe.keyFrame || !Open(probe.codec)) {
            Drop();
            return false;
        }
    }
    if (m_awaitKey && !probe.keyFrame) return false;
    return SendAndReceive(data, length, probe.keyFrame);
}

bool VideoDecoder::SendAndReceive(const std::uint8_t* data, int length, bool keyFrame) {
    // The decoder reads a little past the end of a packet: padding of zeros.
    m_buffer.assign(data, data + length);
    m_buffer.resize(static_cast<std::size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    m_packet->data = m_buffer.data();
    m_packet->size = length;
    m_packet->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    const int sent = avcodec_send_packet(m_context, m_packet);
    av_packet_unref(m_packet);
    if (sent < 0) {
        Drop();
        return false;
    }
    bool gotPicture = false;
    while (avcodec_receive_frame(m_context, m_decoded) == 0) {
        if (IsDamaged(m_decoded)) {
            av_frame_unref(m_decoded);
            Drop();
            return false;
        }
        av_frame_unref(m_picture);
        av_frame_move_ref(m_picture, m_decoded);
        m_hasPicture = true;
        gotPicture = true;
    }
    // Without frame reordering every whole payload gives its picture at once;
    // one that gives none was not whole.
    if (!gotPicture) {
        Drop();
        return false;
    }
    m_awaitKey = false;
    return true;
}

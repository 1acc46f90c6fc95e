/*
 * Decodes compressed or PCM audio payloads into signed 16-bit samples through one libavcodec
 * context. Open builds the context, packet and frame, and Decode reuses them for each payload
 * until Close. Decode sends the whole sample frames of a payload, then drains the decoder, and
 * AppendFrame converts what comes out to 16 bits.
 */
#include "AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "FfmpegCodecIds.h"

AudioDecoder::~AudioDecoder() { Close(); }

bool AudioDecoder::Open(const SampleFormat& format) {
    // Dropping the old decoder first means that a failure below leaves the object closed, not on
    // the previous format.
    Close();
    const AVCodec* codec = avcodec_find_decoder(CodecIdOf(format.codec));
    if (codec == nullptr) return false;
    m_context.reset(avcodec_alloc_context3(codec));
    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (m_context == nullptr || m_packet == nullptr || m_frame == nullptr) {
        Close();
        return false;
    }
    m_context->sample_rate = format.rate;
    av_channel_layout_default(&m_context->ch_layout, format.channels);
    if (avcodec_open2(m_context.get(), codec, nullptr) < 0) {
        Close();
        return false;
    }
    m_format = format;
    return true;
}

void AudioDecoder::Close() {
    m_context.reset();
    m_packet.reset();
    m_frame.reset();
}

bool AudioDecoder::Decode(const std::uint8_t* data, int length,
                          std::vector<std::int16_t>& samples) {
    samples.clear();
    if (!IsOpen() || data == nullptr || length <= 0) return false;
    // With 4 bytes per sample frame, 1003 bytes become 1000; 3 bytes become 0, which succeeds with
    // no samples.
    const int whole = length - length % m_format.BytesPerFrame();
    if (whole == 0) return true;
    // The packet owns no buffer, so libavcodec copies the bytes (with its
    // padding) before it reads them; it never writes through this pointer.
    m_packet->data = const_cast<std::uint8_t*>(data);
    m_packet->size = whole;
    const int sent = avcodec_send_packet(m_context.get(), m_packet.get());
    // The packet is a reused member, so it must not keep a pointer to the caller's buffer after
    // this call.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0) return false;
    while (avcodec_receive_frame(m_context.get(), m_frame.get()) == 0) {
        AppendFrame(samples);
        av_frame_unref(m_frame.get());
    }
    return true;
}

void AudioDecoder::AppendFrame(std::vector<std::int16_t>& samples) const {
    // PCM and G.711 decoders give packed samples: every channel in data[0].
    const int count = m_frame->nb_samples * m_format.channels;
    if (m_frame->format == AV_SAMPLE_FMT_S16) {
        const auto* in = reinterpret_cast<const std::int16_t*>(m_frame->data[0]);
        samples.insert(samples.end(), in, in + count);
    } else if (m_frame->format == AV_SAMPLE_FMT_U8) {
        const std::uint8_t* in = m_frame->data[0];
        for (int i = 0; i < count; ++i) {
            // Unsigned 8-bit sound is centred on 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            samples.push_back(static_cast<std::int16_t>((in[i] - 128) * 256));
        }
    }
}

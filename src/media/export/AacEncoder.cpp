/*
 * Turns audio payloads into AAC packets: a payload is decoded, converted to the encoder's sample
 * format and rate, queued in m_fifo and cut into encoder frames, whose packets go to the caller's
 * sink. Time is a sample count at the encoder's rate, with m_fifoStart the position of the oldest
 * queued sample, and gaps between payloads are filled or skipped to keep pace with the payloads'
 * own times. Add is called in time order, and Finish once at the end. Setup errors throw, while
 * later ones are stored in m_failure and make further calls return false.
 */
#include "AacEncoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>

#include "MediaError.h"
#include "MediaMuxer.h"

namespace localplayer {
namespace {

// The longest gap filled with silence, in seconds.
constexpr long long kLongestSilence = 60;
// Jumps shorter than this are the payloads' jitter, not a gap.
constexpr long long kJitterDivisor = 10;  // of a second
// Bits a second for each channel for each sample a second, and the most.
constexpr long long kBitsPerSample = 4;
// The cap takes over above 32000 Hz: 8000 Hz gives 32000 bits a second for a channel, while 48000
// Hz would give 192000 and gets 128000.
constexpr long long kMostBitsPerChannel = 128000;

// The encoder's rate nearest above `rate`, or its highest.
int SupportedRate(const AVCodec& encoder, int rate) {
    if (encoder.supported_samplerates == nullptr) {
        return rate;
    }
    // The list ends with a zero and need not be sorted. With 8000, 11025 and 48000 on offer, 11000
    // gives 11025 and 96000 gives 48000.
    int best = 0;
    int highest = 0;
    for (const int* r = encoder.supported_samplerates; *r != 0; ++r) {
        highest = std::max(highest, *r);
        if (*r >= rate && (best == 0 || *r < best)) {
            best = *r;
        }
    }
    return best != 0 ? best : highest;
}

}  // namespace

AacEncoder::AacEncoder(const std::string& subject, const AudioFormat& format, bool globalHeader)
    : m_subject(subject), m_bytesPerFrame(format.BytesPerFrame()) {
    m_packet = av_packet_alloc();
    m_decoded = av_frame_alloc();
    m_frame = av_frame_alloc();
    if (m_packet == nullptr || m_decoded == nullptr || m_frame == nullptr) {
        throw MediaError(m_subject, "out of memory");
    }
    OpenDecoder(format);
    OpenEncoder(format, globalHeader);
    OpenConverter();
}

AacEncoder::~AacEncoder() {
    av_audio_fifo_free(m_fifo);
    swr_free(&m_converter);
    avcodec_free_context(&m_encoder);
    avcodec_free_context(&m_decoder);
    av_frame_free(&m_frame);
    av_frame_free(&m_decoded);
    av_packet_free(&m_packet);
}

void AacEncoder::OpenDecoder(const AudioFormat& format) {
    const AVCodec* decoder = avcodec_find_decoder(CodecIdOf(format.codec));
    m_decoder = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    if (m_decoder == nullptr) {
        throw MediaError(m_subject, "FFmpeg has no decoder for " + AudioCodecName(format.codec));
    }
    m_decoder->sample_rate = format.rate;
    av_channel_layout_default(&m_decoder->ch_layout, format.channels);
    const int opened = avcodec_open2(m_decoder, decoder, nullptr);
    if (opened < 0) {
        throw MediaError(m_subject, "cannot decode the audio: " + FfmpegErrorText(opened));
    }
}

void AacEncoder::OpenEncoder(const AudioFormat& format, bool globalHeader) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    m_encoder = encoder != nullptr ? avcodec_alloc_context3(encoder) : nullptr;
    if (m_encoder == nullptr) {
        throw MediaError(m_subject, "FFmpeg has no AAC encoder");
    }
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->sample_rate = SupportedRate(*encoder, format.rate);
    av_channel_layout_default(&m_encoder->ch_layout, format.channels);
    m_encoder->bit_rate =
        std::min(kBitsPerSample * m_encoder->sample_rate, kMostBitsPerChannel) * format.channels;
    // Makes one tick one sample, so m_fifoStart can serve as a frame's pts unchanged.
    m_encoder->time_base = AVRational{1, m_encoder->sample_rate};
    if (globalHeader) {
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The fast coder: the default two-loop search costs several times as
    // much, for no difference a listener of 8 kHz speech hears.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_coder", "fast", 0);
    const int opened = avcodec_open2(m_encoder, encoder, &options);
    av_dict_free(&options);
    if (opened < 0) {
        throw MediaError(m_subject, "cannot encode the audio as AAC: " + FfmpegErrorText(opened));
    }
    // frame_size is known only once the encoder is open. Here it is just the starting capacity, as
    // the queue grows when more is written.
    m_fifo = av_audio_fifo_alloc(m_encoder->sample_fmt, format.channels, m_encoder->frame_size);
    if (m_fifo == nullptr) {
        throw MediaError(m_subject, "out of memory");
    }
}

void AacEncoder::OpenConverter() {
    const int made = swr_alloc_set_opts2(&m_converter, &m_encoder->ch_layout, m_encoder->sample_fmt,
                                         m_encoder->sample_rate, &m_decoder->ch_layout,
                                         m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr);
    const int ready = made < 0 ? made : swr_init(m_converter);
    if (ready < 0) {
        throw MediaError(m_subject, "cannot convert the audio: " + FfmpegErrorText(ready));
    }
}

void AacEncoder::FillParameters(AVCodecParameters& parameters) const {
    avcodec_parameters_from_context(&parameters, m_encoder);
}

AVRational AacEncoder::TimeBase() const { return m_encoder->time_base; }

// Keeps the first failure and ignores later ones. The result is false so that callers can return
// it directly, and a code of 0 means there is no FFmpeg error to spell out.
bool AacEncoder::Fail(const std::string& what, int code) {
    if (m_failure.empty()) {
        m_failure = what + (code < 0 ? ": " + FfmpegErrorText(code) : "");
    }
    return false;
}

bool AacEncoder::Add(std::span<const unsigned char> payload, long long startMs,
                     const PacketSink& sink) {
    const size_t whole = payload.size() - payload.size() % static_cast<size_t>(m_bytesPerFrame);
    if (!m_failure.empty() || whole == 0) {
        return m_failure.empty();
    }
    const long long rate = m_encoder->sample_rate;
    const long long start = startMs * rate / 1000;
    // Where the next sample lands if simply appended. At 8000 Hz, with `held` at 8000, a payload
    // at 1050 ms starts at 8400 and is appended as it is, since 400 is within the 800 allowed for
    // jitter; one at 1500 ms starts at 12000 and gets 4000 samples of silence first. A payload
    // that starts before `held` is appended too, with nothing cut.
    const long long held = m_fifoStart + av_audio_fifo_size(m_fifo);
    if (!m_started) {
        m_fifoStart = start;
        m_started = true;
    } else if (start - held > rate / kJitterDivisor) {
        const long long missing = start - held;
        if (missing <= kLongestSilence * rate) {
            if (!AddSilence(missing)) {
                return false;
            }
        } else {
            // The frame in hand is sent padded, and the next starts at the new time.
            if (!EncodeFrames(Rest::Pad, sink)) {
                return false;
            }
            // Right only because the queue is now empty. The padding adds less than one frame, far
            // under the gap, so pts still rises.
            m_fifoStart = start;
        }
    }
    if (av_new_packet(m_packet, static_cast<int>(whole)) < 0) {
        return Fail("out of memory", 0);
    }
    std::memcpy(m_packet->data, payload.data(), whole);
    const int sent = avcodec_send_packet(m_decoder, m_packet);
    // m_packet carries input here and output in Drain, so it must be empty again before
    // EncodeFrames runs.
    av_packet_unref(m_packet);
    if (sent < 0) {
        return Fail("cannot decode the audio", sent);
    }
    while (avcodec_receive_frame(m_decoder, m_decoded) >= 0) {
        const bool converted = Convert(*m_decoded);
        av_frame_unref(m_decoded);
        if (!converted) {
            return false;
        }
    }
    return EncodeFrames(Rest::Keep, sink);
}

bool AacEncoder::Convert(const AVFrame& decoded) {
    AVFrame* out = av_frame_alloc();
    if (out == nullptr) {
        return Fail("out of memory", 0);
    }
    out->format = m_encoder->sample_fmt;
    out->sample_rate = m_encoder->sample_rate;
    av_channel_layout_copy(&out->ch_layout, &m_encoder->ch_layout);
    // `out` has no buffers yet, so swr_convert_frame allocates them. It may give no samples while
    // the resampler holds some back.
    int result = swr_convert_frame(m_converter, out, &decoded);
    if (result >= 0 && out->nb_samples > 0) {
        result = av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(out->data), out->nb_samples);
    }
    av_frame_free(&out);
    return result >= 0 || Fail("cannot convert the audio", result);
}

bool AacEncoder::AddSilence(long long samples) {
    const int chunk = m_encoder->frame_size;
    AVFrame* silence = av_frame_alloc();
    int result = silence == nullptr ? AVERROR(ENOMEM) : 0;
    if (result == 0) {
        silence->format = m_encoder->sample_fmt;
        silence->nb_samples = chunk;
        av_channel_layout_copy(&silence->ch_layout, &m_encoder->ch_layout);
        result = av_frame_get_buffer(silence, 0);
    }
    if (result >= 0) {
        av_samples_set_silence(silence->data, 0, chunk, m_encoder->ch_layout.nb_channels,
                               m_encoder->sample_fmt);
    }
    // The same silent chunk is written repeatedly: 4000 samples with a chunk of 1024 make three
    // full writes and one of 928. m_fifoStart stays put, as the silence goes behind what is
    // queued.
    for (long long left = samples; result >= 0 && left > 0; left -= chunk) {
        const int n = static_cast<int>(std::min<long long>(left, chunk));
        result = av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(silence->data), n);
    }
    av_frame_free(&silence);
    return result >= 0 || Fail("cannot fill a gap with silence", result);
}

// Sends whole frames to the encoder, and the rest as `rest` says.
bool AacEncoder::EncodeFrames(Rest rest, const PacketSink& sink) {
    // With 1300 samples queued and a frame of 1024, the first frame is sent in any case. Keep then
    // leaves 276 for the next payload, Pad sends them followed by 748 of silence, and Last sends
    // just the 276 if the encoder takes a short final frame. Pad must not do that, because FFmpeg
    // accepts no further audio frames after a short one.
    const int size = m_encoder->frame_size;
    const bool shortLast = (m_encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    while (av_audio_fifo_size(m_fifo) >= size ||
           (rest != Rest::Keep && av_audio_fifo_size(m_fifo) > 0)) {
        const int available = std::min(av_audio_fifo_size(m_fifo), size);
        m_frame->format = m_encoder->sample_fmt;
        m_frame->nb_samples = rest == Rest::Last && shortLast ? available : size;
        m_frame->sample_rate = m_encoder->sample_rate;
        av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout);
        int result = av_frame_get_buffer(m_frame, 0);
        if (result >= 0) {
            // Silence covers the whole frame first, so whatever the read does not fill is already
            // padding.
            av_samples_set_silence(m_frame->data, 0, m_frame->nb_samples,
                                   m_encoder->ch_layout.nb_channels, m_encoder->sample_fmt);
            result = av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->data), available);
        }
        m_frame->pts = m_fifoStart;
        m_fifoStart += m_frame->nb_samples;
        if (result >= 0) {
            result = avcodec_send_frame(m_encoder, m_frame);
        }
        av_frame_unref(m_frame);
        if (result < 0) {
            return Fail("cannot encode the audio", result);
        }
        if (!Drain(sink)) {
            return false;
        }
    }
    return true;
}

bool AacEncoder::Drain(const PacketSink& sink) {
    for (;;) {
        const int received = avcodec_receive_packet(m_encoder, m_packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return true;
        }
        if (received < 0) {
            return Fail("cannot encode the audio", received);
        }
        // The packet is released as soon as the sink returns, so a sink that needs the data longer
        // has to take its own reference.
        const bool taken = sink(*m_packet);
        av_packet_unref(m_packet);
        if (!taken) {
            return Fail("cannot write the audio", 0);
        }
    }
}

bool AacEncoder::Finish(const PacketSink& sink) {
    if (!m_failure.empty() || !m_started) {
        return m_failure.empty();
    }
    if (!EncodeFrames(Rest::Last, sink)) {
        return false;
    }
    // A null frame starts the flush: the encoder gives up the packets it still holds and takes no
    // more frames, so Add must not follow.
    const int flushed = avcodec_send_frame(m_encoder, nullptr);
    if (flushed < 0) {
        return Fail("cannot finish the audio", flushed);
    }
    return Drain(sink);
}

}  // namespace localplayer

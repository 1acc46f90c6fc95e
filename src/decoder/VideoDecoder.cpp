#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

#include "DecodingThreads.h"
#include "FfmpegCodecIds.h"

namespace {

// A picture beyond the size limits counts as damaged, whatever gave it.
bool IsDamaged(const AVFrame* frame) {
    return (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0 ||
           !PictureSizeProbe::WithinLimits(frame->width, frame->height);
}

}  // namespace

VideoDecoder::VideoDecoder()
    : m_packet(av_packet_alloc()), m_decoded(av_frame_alloc()), m_picture(av_frame_alloc()) {}

VideoDecoder::~VideoDecoder() { Close(); }

const AVFrame* VideoDecoder::Picture() const { return m_hasPicture ? m_picture.get() : nullptr; }

bool VideoDecoder::Open(VideoCodec codec, bool frameThreads) {
    Close();
    const AVCodec* decoder = avcodec_find_decoder(CodecIdOf(codec));
    if (decoder == nullptr) return false;
    m_context.reset(avcodec_alloc_context3(decoder));
    if (m_context == nullptr) return false;
    // The codecs that the size probe does not read are held to the limit here.
    m_context->max_pixels = PictureSizeProbe::kMaxPixels;
    if (frameThreads) {
        m_context->thread_type = FF_THREAD_FRAME;
        m_threads = DecodingThreads::Global().Take(FrameThreadsWanted());
        // One thread is no frame threading: the picture comes out at once.
        if (m_threads < 2) {
            DecodingThreads::Global().Give(m_threads);
            m_threads = 0;
        }
        m_context->thread_count = std::max(1, m_threads);
    } else {
        // One frame at a time on the calling thread: a picture comes out for
        // every payload at once, and an idle or paced instance holds no
        // decoding threads.
        m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        m_context->thread_count = 1;
    }
    if (avcodec_open2(m_context.get(), decoder, nullptr) < 0) {
        Close();
        return false;
    }
    m_codec = codec;
    m_frameThreads = frameThreads;
    return true;
}

int VideoDecoder::FrameThreadsWanted() const {
    int wanted = m_frameThreadLimit > 0 ? m_frameThreadLimit : kMaxFrameThreads;
    if (m_size.Width() > 0 && m_size.Height() > 0) {
        const std::int64_t pictureBytes = std::int64_t{m_size.Width()} * m_size.Height() * 3 / 2;
        wanted = static_cast<int>(
            std::min<std::int64_t>(wanted, std::max<std::int64_t>(1, kFrameMemory / pictureBytes)));
    }
    return wanted;
}

// The pictures decoded stay: FFmpeg's buffers outlive the decoder.
void VideoDecoder::FreeContext() {
    m_context.reset();
    DecodingThreads::Global().Give(m_threads);
    m_threads = 0;
}

void VideoDecoder::Close() {
    FreeContext();
    m_drained = false;
    m_codec = VideoCodec::Unknown;
    m_awaitKey = true;
    m_frameThreads = false;
    m_behind = 0;
    m_sinceKey.clear();
}

// In frame threads the pictures of the payloads before this one are caught
// up with first.
void VideoDecoder::Drop() {
    if (m_frameThreads && m_behind > 0) Refeed(false);
    m_awaitKey = true;
    m_behind = 0;
    m_sinceKey.clear();
    if (m_context != nullptr) avcodec_flush_buffers(m_context.get());
}

void VideoDecoder::SetUnpaced(bool on) { m_unpaced = on; }

bool VideoDecoder::Decode(const std::uint8_t* data, int length) {
    if (data == nullptr || length <= 0 || m_packet == nullptr || m_decoded == nullptr) return false;
    const ProbeResult probe = CodecProbe::Probe(data, static_cast<std::size_t>(length));
    // A picture too large is damage: dropped before the decoder sets memory
    // aside for it, until a key frame of a sound size.
    if (probe.codec == VideoCodec::Unknown || !m_size.Accept(probe.codec, data, length)) {
        Drop();
        return false;
    }
    // A key frame of a larger picture may need fewer frame threads.
    const bool fewerThreads = probe.keyFrame && m_threads > 0 && FrameThreadsWanted() < m_threads;
    if (probe.codec != m_codec || m_unpaced != m_frameThreads || m_drained || fewerThreads) {
        if (!ChangeDecoder(probe)) {
            Drop();
            return false;
        }
    }
    if (m_awaitKey && !probe.keyFrame) return false;
    if (!Send(Keep(data, length, probe.keyFrame), length, probe.keyFrame)) {
        Unkeep();
        Drop();
        return false;
    }
    if (probe.keyFrame) m_awaitKey = false;
    bool damaged = false;
    const bool got = Receive(damaged);
    // Frame threads tell of damage a few payloads late: decoding the payloads
    // since the key frame afresh finds which one it was.
    if (damaged && m_frameThreads) return Refeed(false);
    // Without frame reordering every whole payload gives its picture at once;
    // one that gives none was not whole.
    if (damaged || (!m_frameThreads && !got)) {
        Drop();
        return false;
    }
    return got;
}

// A copy of the payload with the zeros of padding past its end that the
// decoder reads: kept among the payloads since the key frame, or in the one
// buffer of a stream whose key frames lie so far apart that the run since the
// key frame outgrew kMaxKeptBytes (a change of mode then waits for the next
// key frame).
const std::uint8_t* VideoDecoder::Keep(const std::uint8_t* data, int length, bool keyFrame) {
    if (keyFrame) {
        m_sinceKey.clear();
        m_keptBytes = 0;
        m_keptAll = true;
    }
    const std::size_t padded = static_cast<std::size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE;
    std::vector<std::uint8_t>* copy = &m_buffer;
    if (m_keptAll) {
        m_keptBytes += static_cast<std::size_t>(length);
        if (m_keptBytes > kMaxKeptBytes) {
            m_sinceKey.clear();
            m_keptAll = false;
        } else {
            copy = &m_sinceKey.emplace_back();
            copy->reserve(padded);
        }
    }
    copy->assign(data, data + length);
    copy->resize(padded, 0);
    return copy->data();
}

// The payload just kept did not go in.
void VideoDecoder::Unkeep() {
    if (!m_keptAll || m_sinceKey.empty()) return;
    m_keptBytes -= m_sinceKey.back().size() - AV_INPUT_BUFFER_PADDING_SIZE;
    m_sinceKey.pop_back();
}

bool VideoDecoder::Send(const std::uint8_t* padded, int length, bool keyFrame) {
    m_packet->data = const_cast<std::uint8_t*>(padded);
    m_packet->size = length;
    m_packet->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    const int sent = avcodec_send_packet(m_context.get(), m_packet.get());
    av_packet_unref(m_packet.get());
    if (sent < 0) return false;
    ++m_behind;
    return true;
}

// Takes every picture that is ready; the last becomes the picture. Stops at
// a damaged one.
bool VideoDecoder::Receive(bool& damaged) {
    bool got = false;
    while (avcodec_receive_frame(m_context.get(), m_decoded.get()) == 0) {
        --m_behind;
        if (IsDamaged(m_decoded.get())) {
            av_frame_unref(m_decoded.get());
            damaged = true;
            return got;
        }
        av_frame_unref(m_picture.get());
        av_frame_move_ref(m_picture.get(), m_decoded.get());
        m_hasPicture = true;
        got = true;
    }
    return got;
}

// A key frame opens the decoder it needs; within a run of frames the
// threading changes by giving the frames since the key frame to a new one.
bool VideoDecoder::ChangeDecoder(const ProbeResult& probe) {
    if (probe.keyFrame) {
        // Another codec's payload may not decode: the picture is caught up first.
        if (probe.codec != m_codec) Sync();
        return Open(probe.codec, m_unpaced);
    }
    if (probe.codec != m_codec) return false;
    Refeed(m_unpaced);
    return !m_awaitKey;
}

bool VideoDecoder::Sync() {
    if (!m_frameThreads || m_behind <= 0) return false;
    return Drain();
}

// The pictures in flight come out, the last of them that of the last payload;
// the decoder is spent then and goes, and the next payload opens another: a key frame
// at once, any other after the payloads since the key frame. Damage among
// them, or a payload that gave no picture, is found by decoding those afresh.
bool VideoDecoder::Drain() {
    bool damaged = avcodec_send_packet(m_context.get(), nullptr) < 0;
    const bool got = !damaged && Receive(damaged);
    // Each whole payload gives a picture: one that gave none was not whole.
    damaged = damaged || m_behind != 0;
    m_behind = 0;
    m_drained = true;
    if (damaged) return Refeed(false);
    // A spent decoder holds no threads while it waits for the next payload.
    FreeContext();
    return got;
}

// Decodes the payloads since the key frame afresh, dropping at the first
// that does not decode. Exact mode shows which one that was; frame threads
// tell of damage late and only drop from there.
bool VideoDecoder::Refeed(bool frameThreads) {
    const std::vector<std::vector<std::uint8_t>> payloads = std::move(m_sinceKey);
    if (!m_keptAll || payloads.empty() || !Open(m_codec, frameThreads)) return false;
    bool got = false;
    for (const std::vector<std::uint8_t>& payload : payloads) {
        const bool key = &payload == &payloads.front();
        if (!key && m_awaitKey) break;
        const int length = static_cast<int>(payload.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        if (!Send(Keep(payload.data(), length, key), length, key)) {
            Unkeep();
            Drop();
            break;
        }
        m_awaitKey = false;
        bool damaged = false;
        const bool decoded = Receive(damaged);
        if (damaged || (!frameThreads && !decoded)) {
            Drop();
            break;
        }
        got = got || decoded;
    }
    return got;
}

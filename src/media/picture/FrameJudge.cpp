#include "FrameJudge.h"

#include "PictureCodec.h"
#include "media/FfmpegCodecIds.h"
#include "media/VideoCodecName.h"

namespace localplayer {
namespace {

bool Damaged(const AVFrame& frame) {
    return (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame.decode_error_flags != 0;
}

CodecPtr OpenDecoder(VideoCodec codec) {
    const AVCodec* decoder = avcodec_find_decoder(CodecIdOf(codec));
    if (decoder == nullptr) return nullptr;
    CodecPtr context(avcodec_alloc_context3(decoder));
    if (!context) return nullptr;
    // A picture for every payload at once, as the decoder library steps.
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) return nullptr;
    return context;
}

}  // namespace

FrameJudge::FrameJudge(const std::string& path, const FrameStepper& stepper)
    : m_stepper(stepper),
      m_index(path),
      m_packet(av_packet_alloc()),
      m_decoded(av_frame_alloc()),
      m_picture(av_frame_alloc()) {
    // The codec of the first key frame whose bytes name one: a garbled key
    // frame names none, and its payload still goes to that codec's decoder.
    m_stepper.Held().Visit([&](const RecordInfo& r) {
        if (r.CountedKeyFrame() && m_index.ReadVideo(r, m_payload)) {
            m_codec = ProbeVideoCodec(m_payload);
        }
        return !m_codec;
    });
    if (m_codec) m_context = OpenDecoder(*m_codec);
}

PictureOutcome FrameJudge::Judge(std::size_t index) {
    if (m_at == index) return m_outcome;
    const std::optional<std::size_t> key = m_stepper.KeyAtOrBefore(index);
    if (!key || !m_context || !m_packet || !m_decoded || !m_picture) {
        return PictureOutcome::None;
    }
    // Within the run since the key frame the decoder goes on where it is.
    if (!m_at || *m_at < *key || *m_at > index) Restart();
    bool got = false;
    for (std::size_t i = m_at ? *m_at + 1 : *key; i <= index; ++i) {
        if (m_stepper.Record(i).videoLength <= 0) continue;
        got = false;
        m_clean = DecodeRecord(i, got) && m_clean;
        m_at = i;
    }
    m_at = index;
    m_outcome = !got      ? PictureOutcome::None
                : m_clean ? PictureOutcome::Clean
                          : PictureOutcome::Concealed;
    return m_outcome;
}

Picture FrameJudge::LastPicture() const {
    if (m_outcome == PictureOutcome::None || m_picture->width <= 0) return {};
    return PictureOfFrame(*m_picture);
}

void FrameJudge::Restart() {
    avcodec_flush_buffers(m_context.get());
    av_frame_unref(m_picture.get());
    m_clean = true;
    m_at.reset();
}

bool FrameJudge::DecodeRecord(std::size_t index, bool& gotPicture) {
    const RecordInfo& r = m_stepper.Record(index);
    if (!m_index.ReadVideo(r, m_payload)) return false;
    const std::size_t size = m_payload.size();
    // FFmpeg's bit readers read a little past the end of a packet.
    m_payload.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    m_packet->data = m_payload.data();
    m_packet->size = static_cast<int>(size);
    bool sound = avcodec_send_packet(m_context.get(), m_packet.get()) >= 0;
    while (avcodec_receive_frame(m_context.get(), m_decoded.get()) == 0) {
        sound = sound && !Damaged(*m_decoded);
        av_frame_unref(m_picture.get());
        av_frame_move_ref(m_picture.get(), m_decoded.get());
        gotPicture = true;
    }
    return sound && gotPicture;
}

}  // namespace localplayer

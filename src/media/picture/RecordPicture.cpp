/*
 * Finds frame records that can be shown and decodes one of them to an RGB picture with FFmpeg. The
 * two searches look only at the record list; DecodeRecordPicture then reads the key frame at or
 * before the target, probes the codec from its payload and feeds the records from there to the
 * target through one Decoder. Decoder keeps the newest picture that came out, so its calls go in
 * one order: Send for each payload, Drain once, Rgb last.
 */
#include "RecordPicture.h"

#include <optional>

#include "FfmpegCodecIds.h"
#include "FfmpegHandles.h"
#include "MediaError.h"
#include "VideoCodecName.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace localplayer {
namespace {

// The key frame that decoding from reaches records[target].
std::optional<std::size_t> KeyBefore(const std::vector<RecordInfo>& records, std::size_t target) {
    // Counts down without the unsigned index wrapping below zero: for target 2 it looks at records
    // 2, 1 and 0, then stops. The target must be a valid index, which both callers check first.
    for (std::size_t i = target + 1; i-- > 0;) {
        if (records[i].CountedKeyFrame()) return i;
    }
    return std::nullopt;
}

// One FFmpeg decoding session whose packet and frames are allocated once and reused. The
// constructor throws unless the context is open.
class Decoder {
public:
    Decoder(const std::string& path, VideoCodec codec) : m_path(path) {
        const AVCodec* decoder = avcodec_find_decoder(CodecIdOf(codec));
        m_context.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        m_received.reset(av_frame_alloc());
        if (!m_context || !m_packet || !m_frame || !m_received)
            throw MediaError(path, "no FFmpeg decoder");
        m_context->thread_count = 1;
        if (avcodec_open2(m_context.get(), decoder, nullptr) < 0) {
            throw MediaError(path, "FFmpeg's " + VideoCodecName(codec) + " decoder does not open");
        }
    }

    // Sends one payload; true once a picture has come out, which m_frame holds.
    bool Send(std::vector<unsigned char>& payload) {
        m_packet->data = payload.data();
        m_packet->size = static_cast<int>(payload.size());
        const int sent = avcodec_send_packet(m_context.get(), m_packet.get());
        // The packet only borrows the payload, whose vector the caller refills for the next
        // record, so no pointer to it stays behind.
        m_packet->data = nullptr;
        m_packet->size = 0;
        return sent >= 0 && Receive();
    }

    // Drains the decoder: the pictures a delay still holds.
    bool Drain() {
        // A null packet marks the end of the stream; after it the decoder takes no more payloads,
        // so this comes after the last Send.
        avcodec_send_packet(m_context.get(), nullptr);
        return Receive();
    }

    Picture Rgb() const {
        const int width = m_frame->width;
        const int height = m_frame->height;
        ScalePtr scale(sws_getContext(width, height, static_cast<AVPixelFormat>(m_frame->format),
                                      width, height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr));
        if (!scale) throw MediaError(m_path, "the picture's pixel format does not convert");
        Picture picture(width, height);
        std::uint8_t* rows[1] = {picture.rgb.data()};
        // Rows are written without padding at three bytes a pixel: a width of 1920 gives a stride
        // of 5760.
        const int strides[1] = {width * 3};
        sws_scale(scale.get(), m_frame->data, m_frame->linesize, 0, height, rows, strides);
        return picture;
    }

private:
    // A failed receive empties the frame it was given: each comes into
    // m_received, and the last picture stays in m_frame.
    bool Receive() {
        bool got = false;
        // One packet may release several pictures or none; the loop ends when the decoder wants
        // more input, has ended or fails.
        while (avcodec_receive_frame(m_context.get(), m_received.get()) >= 0) {
            av_frame_unref(m_frame.get());
            av_frame_move_ref(m_frame.get(), m_received.get());
            got = true;
        }
        return got;
    }

    std::string m_path;
    CodecPtr m_context;
    PacketPtr m_packet;
    FramePtr m_frame;
    FramePtr m_received;
};

}  // namespace

std::size_t PictureRecordAt(const std::vector<RecordInfo>& records, std::size_t index) {
    for (std::size_t i = index; i < records.size(); ++i) {
        if (records[i].CountedVideo() && KeyBefore(records, i)) return i;
    }
    return records.size();
}

std::size_t PictureRecordAtTime(const std::vector<RecordInfo>& records, long long unixMs) {
    std::size_t at = PictureRecordAt(records, 0);
    // Goes on record by record instead of bisecting, so times need not rise along the run.
    while (at < records.size() && records[at].TimeMs() < unixMs)
        at = PictureRecordAt(records, at + 1);
    return at;
}

Picture DecodeRecordPicture(const std::string& path, const std::vector<RecordInfo>& records,
                            std::size_t target) {
    const std::optional<std::size_t> key =
        target < records.size() ? KeyBefore(records, target) : std::nullopt;
    if (!key) throw MediaError(path, "no key frame leads to the picture");
    RecordIndex file(path, RecordIndex::Mode::Salvage);
    std::vector<unsigned char> payload;
    if (!file.ReadVideo(records[*key], payload)) {
        throw MediaError(
            path, "cannot read the key frame at byte " + std::to_string(records[*key].offset));
    }
    const std::optional<VideoCodec> codec = ProbeVideoCodec(payload);
    if (!codec) throw MediaError(path, "the key frame's video is of no codec FFmpeg decodes here");
    Decoder decoder(path, *codec);
    // Every picture from the key frame on comes out in order: the target's
    // is the last one once it has been sent and the decoder drained.
    bool got = false;
    for (std::size_t i = *key; i <= target; ++i) {
        if (records[i].videoLength == 0) continue;
        if (!file.ReadVideo(records[i], payload)) {
            throw MediaError(
                path, "cannot read the frame record at byte " + std::to_string(records[i].offset));
        }
        // Send stands left of || so that it runs for each payload even when a picture has already
        // come out.
        got = decoder.Send(payload) || got;
    }
    got = decoder.Drain() || got;
    if (!got) throw MediaError(path, "the picture does not decode");
    return decoder.Rgb();
}

}  // namespace localplayer

#include "ClockTrack.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cstring>

#include "FfmpegHandles.h"
#include "MediaError.h"
#include "time/TimeText.h"

namespace localplayer {
namespace {

constexpr AVRational kMillisecond{1, 1000};

// The style MP4's timed text starts from: FFmpeg's encoder turns it into
// the track's sample description.
constexpr const char* kTextStyle =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0"
    "\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
    "Effect, Text\r\n";

// The cue's payload as the container keeps it: a timed-text sample starts
// with the text's length, big-endian.
std::vector<unsigned char> Cue(const std::string& text, bool mp4) {
    const size_t prefix = mp4 ? 2 : 0;
    std::vector<unsigned char> cue(prefix + text.size());
    if (mp4) {
        cue[0] = static_cast<unsigned char>(text.size() >> 8);
        cue[1] = static_cast<unsigned char>(text.size() & 0xff);
    }
    std::memcpy(cue.data() + prefix, text.data(), text.size());
    return cue;
}

// The sample description of MP4's timed text, as FFmpeg's encoder makes it.
void FillTimedTextHeader(const std::string& subject, AVCodecParameters& parameters) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
    CodecPtr context(encoder != nullptr ? avcodec_alloc_context3(encoder) : nullptr);
    if (!context) {
        throw MediaError(subject, "FFmpeg has no mov_text encoder for the clock track");
    }
    // The encoder's context frees the header with itself.
    context->subtitle_header = reinterpret_cast<uint8_t*>(av_strdup(kTextStyle));
    if (context->subtitle_header == nullptr) {
        throw MediaError(subject, "out of memory");
    }
    context->subtitle_header_size = static_cast<int>(std::strlen(kTextStyle));
    context->time_base = kMillisecond;
    const int opened = avcodec_open2(context.get(), encoder, nullptr);
    if (opened < 0) {
        throw MediaError(subject, "cannot make the clock track: " + FfmpegErrorText(opened));
    }
    avcodec_parameters_from_context(&parameters, context.get());
}

}  // namespace

ClockTrack::ClockTrack(const std::string& subject, MediaMuxer& muxer, bool mp4)
    : m_muxer(muxer), m_mp4(mp4) {
    ParametersPtr parameters(avcodec_parameters_alloc());
    if (!parameters) {
        throw MediaError(subject, "out of memory");
    }
    if (mp4) {
        FillTimedTextHeader(subject, *parameters);
    }
    parameters->codec_type = AVMEDIA_TYPE_SUBTITLE;
    parameters->codec_id = mp4 ? AV_CODEC_ID_MOV_TEXT : AV_CODEC_ID_WEBVTT;
    m_stream = m_muxer.AddStream(*parameters, kMillisecond);
    m_packet = av_packet_alloc();
    if (m_packet == nullptr) {
        throw MediaError(subject, "out of memory");
    }
}

ClockTrack::~ClockTrack() { av_packet_free(&m_packet); }

bool ClockTrack::Write(const PlannedRecord& picture) {
    const RecordInfo& r = picture.record;
    m_cue = Cue(FormatLocalTimeMs(r.timeSec, r.timeMs), m_mp4);
    AVPacket& p = *m_packet;
    p.data = m_cue.data();
    p.size = static_cast<int>(m_cue.size());
    p.pts = picture.timeMs;
    p.dts = picture.timeMs;
    // MP4's muxer follows each cue with an empty sample where it ends.
    p.duration = picture.durationMs;
    p.flags = AV_PKT_FLAG_KEY;
    const bool written = m_muxer.Write(p, m_stream, true);
    p.data = nullptr;
    p.size = 0;
    return written;
}

}  // namespace localplayer

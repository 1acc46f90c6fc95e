/*
 * Decodes the video and audio payloads of a recording record by record, notes the ones that fail
 * and joins neighbouring failures into spans. Run probes for the video codec with an index of its
 * own, opens a decoder for each stream, then walks the records from the start through
 * PayloadDecoder. That class points FFmpeg's global log at its own list of lines, which Judge
 * clears before a payload and reads after it. StreamCheck carries what must last from one payload
 * to the next: the open decoder, the last frame looked at and the latest span.
 */
#include "DecodeCheck.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "media/FfmpegCodecIds.h"
#include "media/FfmpegHandles.h"
#include "media/VideoCodecName.h"
#include "reader/RecordIndex.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace localplayer {
namespace {

// The lines FFmpeg logs while one payload decodes; the log callback is
// global, so the check in progress is too.
std::vector<std::string>* g_lines = nullptr;

// Runs inside FFmpeg's own calls. FFmpeg's levels grow with verbosity, so the test keeps errors
// and anything graver and drops warnings. Text beyond 1023 characters is cut off, and a message
// that is only a line end adds nothing.
void KeepLine(void* object, int level, const char* format, va_list args) {
    if (g_lines == nullptr || level > AV_LOG_ERROR) return;
    char line[1024];
    int prefix = 0;  // FFmpeg's "[h264 @ 0x...] " would name a pointer, not the frame
    av_log_format_line2(nullptr, level, format, args, line, sizeof line, &prefix);
    (void)object;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) g_lines->push_back(text);
}

// Routes FFmpeg's log to `lines` while it lives.
class LogCapture {
public:
    explicit LogCapture(std::vector<std::string>& lines) {
        g_lines = &lines;
        av_log_set_callback(KeepLine);
    }
    ~LogCapture() {
        av_log_set_callback(av_log_default_callback);
        g_lines = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The codec of the first key frame whose bytes name one.
std::optional<VideoCodec> FindCodec(const std::string& path, RecordIndex::Mode mode) {
    RecordIndex index(path, mode);
    std::vector<unsigned char> payload;
    while (const auto r = index.Next()) {
        // A key frame that cannot be read or names no codec is passed over, so one damaged key
        // frame does not hide the codec.
        if (!r->CountedKeyFrame() || !index.ReadVideo(*r, payload)) continue;
        if (const auto codec = ProbeVideoCodec(payload)) return codec;
    }
    return std::nullopt;
}

CodecPtr OpenDecoder(const AVCodec* decoder, const SampleFormat* audio) {
    if (decoder == nullptr) return nullptr;
    CodecPtr context(avcodec_alloc_context3(decoder));
    if (!context) return nullptr;
    context->thread_count = 1;
    // Video passes null here. For audio, the rate and channel count come from the recording's
    // description and have to be in the context before it is opened.
    if (audio != nullptr) {
        context->sample_rate = audio->rate;
        av_channel_layout_default(&context->ch_layout, audio->channels);
    }
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) return nullptr;
    return context;
}

// Why one payload did not decode cleanly, or nothing when it did. `size`
// bytes of `payload` go to the decoder; `nothing` names a missing result.
std::optional<std::string> DecodePayload(AVCodecContext& codec, AVPacket& packet, AVFrame& frame,
                                         std::vector<unsigned char>& payload, size_t size,
                                         const char* nothing,
                                         const std::vector<std::string>& lines) {
    // FFmpeg's bit readers read a little past the end of a packet.
    payload.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet.data = payload.data();
    packet.size = static_cast<int>(size);
    const int sent = avcodec_send_packet(&codec, &packet);
    std::optional<std::string> reason;
    if (sent < 0) reason = "the decoder refuses the payload: " + ErrorText(sent);
    // One packet can yield several frames or none, so frames are taken until the decoder asks for
    // more input. EAGAIN without a frame is therefore no failure; `nothing` is used only for a
    // real error code.
    for (;;) {
        const int got = avcodec_receive_frame(&codec, &frame);
        if (got < 0) {
            if (got != AVERROR(EAGAIN) && got != AVERROR_EOF && !reason) {
                reason = std::string(nothing) + ": " + ErrorText(got);
            }
            break;
        }
        if ((frame.flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame.decode_error_flags != 0) {
            if (!reason) reason = "the picture is concealed";
        }
        av_frame_unref(&frame);
    }
    // A logged line wins over the reason found above, and is enough to fail a payload whose decode
    // calls all succeeded.
    if (!lines.empty()) return lines.front();
    return reason;
}

// One stream's decoder, and where its spans stand.
struct StreamCheck {
    PayloadStream stream = PayloadStream::Video;
    CodecPtr codec;
    long long previous = 0;  // the last frame of this stream looked at
    // An index, not a pointer: both streams append to the same vector, which may move its elements
    // as it grows.
    std::optional<size_t> lastSpan;
};

void AddToSpans(std::vector<UndecodableSpan>& spans, StreamCheck& check,
                const UndecodableFrame& bad, std::int64_t end) {
    // The span grows only if its last frame is also the last one looked at in this stream. Say
    // video frames 1 and 2 fail, record 3 has audio only and 4 fails: previous is still 2, so the
    // span becomes 1 to 4 with 3 frames. Had 3 held a good picture, previous would be 3 and a new
    // span would start at 4.
    if (check.lastSpan && spans[*check.lastSpan].lastFrame == check.previous) {
        UndecodableSpan& span = spans[*check.lastSpan];
        span.lastFrame = bad.frame;
        span.toOffset = end;
        span.toMs = bad.timeMs;
        ++span.frames;
        return;
    }
    check.lastSpan = spans.size();
    spans.push_back(
        {check.stream, bad.frame, bad.frame, bad.offset, end, bad.timeMs, bad.timeMs, 1});
}

// The length of an audio payload that does not hold whole samples.
std::optional<std::string> PartSample(size_t size, const SampleFormat& format) {
    // BytesPerFrame must not be zero. With 4 bytes for a stereo sample, 322 bytes leave 2 over,
    // and the text speaks of 4-byte samples of 2 channels.
    const size_t whole = static_cast<size_t>(format.BytesPerFrame());
    if (size % whole == 0) return std::nullopt;
    std::string text = "the payload's " + std::to_string(size) +
                       " bytes are not a whole number of " + std::to_string(whole) +
                       "-byte samples";
    if (format.channels > 1) text += " of " + std::to_string(format.channels) + " channels";
    return text;
}

// Reads and decodes the payloads of the records, one stream at a time.
class PayloadDecoder {
public:
    PayloadDecoder(DecodeFindings& findings, RecordIndex& index)
        : m_findings(findings), m_index(index), m_capture(m_lines) {}

    void Video(StreamCheck& check, long long number, const RecordInfo& r) {
        ++m_findings.videoFrames;
        Judge(check, number, r, [&]() -> std::optional<std::string> {
            if (!m_index.ReadVideo(r, m_payload)) return "the payload cannot be read";
            return Decode(check, m_payload.size(), "no picture");
        });
    }

    void Audio(StreamCheck& check, const SampleFormat& format, long long number,
               const RecordInfo& r) {
        ++m_findings.audioDecoded;
        Judge(check, number, r, [&]() -> std::optional<std::string> {
            if (!m_index.ReadAudio(r, m_payload)) return "the payload cannot be read";
            const size_t size = m_payload.size();
            const std::optional<std::string> part = PartSample(size, format);
            // The decoder library plays the whole samples and drops the rest.
            const size_t whole = size - size % static_cast<size_t>(format.BytesPerFrame());
            // A payload shorter than one sample leaves nothing to send. Otherwise the whole
            // samples are decoded even when a part sample is already known, so FFmpeg's lines for
            // them are still collected.
            const std::optional<std::string> decoded =
                whole > 0 ? Decode(check, whole, "no samples") : std::nullopt;
            return part ? part : decoded;
        });
    }

private:
    std::optional<std::string> Decode(StreamCheck& check, size_t size, const char* nothing) {
        return DecodePayload(*check.codec, *m_packet, *m_frame, m_payload, size, nothing, m_lines);
    }

    template <typename Decoding>
    void Judge(StreamCheck& check, long long number, const RecordInfo& r, Decoding decode) {
        m_lines.clear();
        const std::optional<std::string> reason = decode();
        m_findings.logLines += static_cast<long long>(m_lines.size());
        if (reason) {
            UndecodableFrame bad{check.stream, number, r.offset, r.TimeMs(), *reason, m_lines};
            AddToSpans(m_findings.spans, check, bad, r.End());
            m_findings.undecodable.push_back(std::move(bad));
        }
        // Moves on only after AddToSpans has compared against the old value, and for good frames
        // too, which is what ends a span.
        check.previous = number;
    }

    DecodeFindings& m_findings;
    RecordIndex& m_index;
    std::vector<unsigned char> m_payload;
    // Declared before m_capture, so that it exists before the callback can write to it and is
    // destroyed only after the callback is gone.
    std::vector<std::string> m_lines;
    LogCapture m_capture;
    PacketPtr m_packet{av_packet_alloc()};
    FramePtr m_frame{av_frame_alloc()};
};

}  // namespace

DecodeFindings DecodeCheck::Run(const std::string& path, const AudioPayloads& audio, bool salvage) {
    const RecordIndex::Mode mode =
        salvage ? RecordIndex::Mode::Salvage : RecordIndex::Mode::Described;
    DecodeFindings findings;
    StreamCheck video;
    if (const std::optional<VideoCodec> codec = FindCodec(path, mode)) {
        video.codec = OpenDecoder(avcodec_find_decoder(CodecIdOf(*codec)), nullptr);
        findings.decoded = video.codec != nullptr;
        if (findings.decoded) findings.codec = VideoCodecName(*codec);
    }
    StreamCheck sound;
    sound.stream = PayloadStream::Audio;
    if (audio.format) {
        sound.codec =
            OpenDecoder(avcodec_find_decoder(CodecIdOf(audio.format->codec)), &*audio.format);
    }
    if (sound.codec) {
        findings.audioFormat = audio.format;
    } else {
        findings.audioWhy = audio.format ? "FFmpeg has no decoder for it" : audio.why;
    }

    RecordIndex index(path, mode);
    PayloadDecoder decoder(findings, index);
    long long number = 0;
    while (const auto r = index.Next()) {
        ++number;
        // videoFrames moves only when a video decoder is open, whereas audioFrames counts the
        // records with audio even when no decoder is.
        if (r->videoLength > 0 && video.codec) decoder.Video(video, number, *r);
        if (r->audioLength <= 0) continue;
        ++findings.audioFrames;
        if (sound.codec) decoder.Audio(sound, *findings.audioFormat, number, *r);
    }
    return findings;
}

}  // namespace localplayer

#include "DecodeCheck.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "media/FfmpegCodecIds.h"
#include "media/FfmpegHandles.h"
#include "media/VideoCodecName.h"
#include "reader/RecordIndex.h"

extern "C" {
#include <libavutil/log.h>
}

namespace lpcli {
namespace {

// The lines FFmpeg logs while one payload decodes; the log callback is
// global, so the check in progress is too.
std::vector<std::string>* g_lines = nullptr;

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
std::optional<VideoCodec> FindCodec(const std::string& path) {
    RecordIndex index(path);
    std::vector<unsigned char> payload;
    while (const auto r = index.Next()) {
        if (!r->CountedKeyFrame() || !index.ReadVideo(*r, payload)) continue;
        if (const auto codec = ProbeVideoCodec(payload)) return codec;
    }
    return std::nullopt;
}

CodecPtr OpenDecoder(VideoCodec codec) {
    const AVCodec* decoder = avcodec_find_decoder(CodecIdOf(codec));
    if (decoder == nullptr) return nullptr;
    CodecPtr context(avcodec_alloc_context3(decoder));
    if (!context) return nullptr;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) return nullptr;
    return context;
}

// Why one payload did not decode cleanly, or nothing when it did.
std::optional<std::string> DecodePayload(AVCodecContext& codec, AVPacket& packet, AVFrame& frame,
                                         std::vector<unsigned char>& payload,
                                         const std::vector<std::string>& lines) {
    const size_t size = payload.size();
    // FFmpeg's bit readers read a little past the end of a packet.
    payload.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet.data = payload.data();
    packet.size = static_cast<int>(size);
    const int sent = avcodec_send_packet(&codec, &packet);
    std::optional<std::string> reason;
    if (sent < 0) reason = "the decoder refuses the payload: " + ErrorText(sent);
    for (;;) {
        const int got = avcodec_receive_frame(&codec, &frame);
        if (got < 0) {
            if (got != AVERROR(EAGAIN) && got != AVERROR_EOF && !reason) {
                reason = "no picture: " + ErrorText(got);
            }
            break;
        }
        if ((frame.flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame.decode_error_flags != 0) {
            if (!reason) reason = "the picture is concealed";
        }
        av_frame_unref(&frame);
    }
    if (!lines.empty()) return lines.front();
    return reason;
}

void AddToSpans(std::vector<UndecodableSpan>& spans, const UndecodableFrame& bad,
                long long previousVideoFrame, std::int64_t end) {
    if (!spans.empty() && spans.back().lastFrame == previousVideoFrame) {
        UndecodableSpan& span = spans.back();
        span.lastFrame = bad.frame;
        span.toOffset = end;
        span.toMs = bad.timeMs;
        ++span.frames;
        return;
    }
    spans.push_back({bad.frame, bad.frame, bad.offset, end, bad.timeMs, bad.timeMs, 1});
}

}  // namespace

DecodeFindings DecodeCheck::Run(const std::string& path) {
    DecodeFindings findings;
    const std::optional<VideoCodec> codec = FindCodec(path);
    if (!codec) return findings;
    CodecPtr context = OpenDecoder(*codec);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!context || !packet || !frame) return findings;
    findings.decoded = true;
    findings.codec = VideoCodecName(*codec);

    RecordIndex index(path);
    std::vector<unsigned char> payload;
    std::vector<std::string> lines;
    LogCapture capture(lines);
    long long number = 0;
    long long previousVideo = 0;
    while (const auto r = index.Next()) {
        ++number;
        if (r->videoLength <= 0) continue;
        ++findings.videoFrames;
        lines.clear();
        std::optional<std::string> reason;
        if (!index.ReadVideo(*r, payload)) {
            reason = "the payload cannot be read";
        } else {
            reason = DecodePayload(*context, *packet, *frame, payload, lines);
        }
        findings.logLines += static_cast<long long>(lines.size());
        if (reason) {
            UndecodableFrame bad{number, r->offset, r->TimeMs(), *reason, lines};
            AddToSpans(findings.spans, bad, previousVideo, r->End());
            findings.undecodable.push_back(std::move(bad));
        }
        previousVideo = number;
    }
    return findings;
}

}  // namespace lpcli

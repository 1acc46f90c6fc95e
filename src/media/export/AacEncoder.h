// Encodes the recording's audio payloads to AAC with FFmpeg's own encoder,
// for containers that take no PCM or G.711 (MP4). The payloads are decoded
// by FFmpeg's PCM decoders, converted to the encoder's sample format by
// libswresample and cut into the encoder's frames. A jump forward in the
// payloads' times (a gap between sections) becomes silence up to a minute
// long, so that players that follow the samples rather than the times stay
// in step with the pictures; a longer gap moves the timestamps on instead.
#ifndef LOCALPLAYER_MEDIA_EXPORT_AAC_ENCODER_H
#define LOCALPLAYER_MEDIA_EXPORT_AAC_ENCODER_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <functional>
#include <span>
#include <string>

#include "FfmpegCodecIds.h"
#include "PayloadFormat.h"

namespace localplayer {

class AacEncoder {
public:
    // Receives each packet, its times in TimeBase().
    using PacketSink = std::function<bool(AVPacket&)>;

    // Throws MediaError naming `subject` when FFmpeg lacks a codec.
    AacEncoder(const std::string& subject, const AudioFormat& format, bool globalHeader);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // The stream's parameters for the muxer.
    void FillParameters(AVCodecParameters& parameters) const;
    AVRational TimeBase() const;

    // The payload's whole samples, starting `startMs` into the export.
    // False when encoding or `sink` failed; Failure says why.
    bool Add(std::span<const unsigned char> payload, long long startMs, const PacketSink& sink);
    // Encodes what the encoder still holds.
    bool Finish(const PacketSink& sink);
    const std::string& Failure() const { return m_failure; }

private:
    void OpenDecoder(const AudioFormat& format);
    void OpenEncoder(const AudioFormat& format, bool globalHeader);
    void OpenConverter();
    bool Convert(const AVFrame& decoded);
    bool AddSilence(long long samples);
    // What to do with fewer samples than a frame holds.
    enum class Rest { Keep, Pad, Last };
    bool EncodeFrames(Rest rest, const PacketSink& sink);
    bool Drain(const PacketSink& sink);
    bool Fail(const std::string& what, int code);

    std::string m_subject;
    AVCodecContext* m_decoder = nullptr;
    AVCodecContext* m_encoder = nullptr;
    SwrContext* m_converter = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_decoded = nullptr;
    AVFrame* m_frame = nullptr;
    int m_bytesPerFrame = 0;
    bool m_started = false;
    long long m_fifoStart = 0;  // export time of the first sample held, in samples
    std::string m_failure;
};

}  // namespace localplayer

#endif

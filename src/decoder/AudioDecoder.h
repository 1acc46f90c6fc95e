// Turns audio payloads into interleaved signed 16-bit samples with
// libavcodec's PCM and G.711 decoders. Its output stage calls it, from one
// thread at a time.
#ifndef LOCALPLAYER_DECODER_AUDIO_DECODER_H
#define LOCALPLAYER_DECODER_AUDIO_DECODER_H

#include <cstdint>
#include <vector>

#include "FfmpegHandles.h"
#include "SampleFormat.h"

class AudioDecoder {
public:
    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // False, and closed, when libavcodec cannot decode the format.
    bool Open(const SampleFormat& format);
    void Close();
    bool IsOpen() const { return m_context != nullptr; }

    // Replaces samples with those of the payload. A trailing part of a sample
    // frame is dropped. False when the payload does not decode.
    bool Decode(const std::uint8_t* data, int length, std::vector<std::int16_t>& samples);

private:
    void AppendFrame(std::vector<std::int16_t>& samples) const;

    localplayer::CodecPtr m_context;
    localplayer::PacketPtr m_packet;
    localplayer::FramePtr m_frame;
    SampleFormat m_format{};
};

#endif

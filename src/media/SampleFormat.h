// The sample format of an instance's audio payloads, as ZELO_SetAudioParam's
// values describe it (see ZeloDecoder.h).
#ifndef LOCALPLAYER_MEDIA_SAMPLE_FORMAT_H
#define LOCALPLAYER_MEDIA_SAMPLE_FORMAT_H

#include <optional>

enum class AudioCodec {
    Pcm16,  // signed 16-bit little-endian
    PcmU8,  // unsigned 8-bit
    MuLaw,  // G.711 µ-law, 8 bits
    ALaw,   // G.711 A-law, 8 bits
};

struct SampleFormat {
    AudioCodec codec = AudioCodec::Pcm16;
    int rate = 8000;
    int channels = 1;

    // No value for a description that cannot be played.
    static std::optional<SampleFormat> FromParams(int codec, int rate, int channels, int bits);

    int BytesPerSample() const { return codec == AudioCodec::Pcm16 ? 2 : 1; }
    // One sample of every channel.
    int BytesPerFrame() const { return BytesPerSample() * channels; }
    bool operator==(const SampleFormat&) const = default;
};

#endif

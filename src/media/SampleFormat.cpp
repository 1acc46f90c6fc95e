/*
 * Turns the four numbers of an audio description into a SampleFormat, or into no value when one of
 * them is not accepted. The codec is settled first, from codec number and bits together; rate and
 * channels are checked after it. Zero stands for a default, so four zeros give 16-bit PCM at 8000
 * Hz, mono.
 */
#include "SampleFormat.h"

namespace {

constexpr int kCodecUndescribed = 0;
constexpr int kCodecPcm = 1;
constexpr int kCodecMuLaw = 2;
constexpr int kCodecALaw = 3;

constexpr int kDefaultRate = 8000;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
constexpr int kMaxChannels = 2;

// Linear PCM by its bits per sample; 0 means the default of 16.
std::optional<AudioCodec> PcmCodec(int bits) {
    if (bits == 0 || bits == 16) return AudioCodec::Pcm16;
    if (bits == 8) return AudioCodec::PcmU8;
    return std::nullopt;
}

// For codecs 0 and 1 the bits decide: (0, 8) gives PcmU8 and (1, 24) nothing, while (2, 16) is
// still MuLaw.
std::optional<AudioCodec> CodecOf(int codec, int bits) {
    switch (codec) {
        case kCodecUndescribed:
        case kCodecPcm:
            return PcmCodec(bits);
        // G.711 is 8 bits per sample whatever the description says.
        case kCodecMuLaw:
            return AudioCodec::MuLaw;
        case kCodecALaw:
            return AudioCodec::ALaw;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<SampleFormat> SampleFormat::FromParams(int codec, int rate, int channels, int bits) {
    const std::optional<AudioCodec> sampleCodec = CodecOf(codec, bits);
    if (!sampleCodec) return std::nullopt;
    // The default goes in before the range check, which would refuse 0.
    if (rate == 0) rate = kDefaultRate;
    if (rate < kMinRate || rate > kMaxRate) return std::nullopt;
    if (channels == 0) channels = 1;
    if (channels < 1 || channels > kMaxChannels) return std::nullopt;
    return SampleFormat{*sampleCodec, rate, channels};
}

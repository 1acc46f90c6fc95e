/*
 * Turns a recording's audio parameters into a format for the export, and a format into text, once
 * as a codec name and once for people. SampleFormat::FromParams alone decides what is playable;
 * the code here supplies the defaults and words the refusal.
 */
#include "PayloadFormat.h"

namespace localplayer {

std::string AudioCodecName(AudioCodec codec) {
    switch (codec) {
        case AudioCodec::Pcm16:
            return "pcm_s16le";
        case AudioCodec::PcmU8:
            return "pcm_u8";
        case AudioCodec::MuLaw:
            return "pcm_mulaw";
        case AudioCodec::ALaw:
            return "pcm_alaw";
    }
    // Only a value outside the four enumerators gets here. With no default case, a compiler can
    // warn when a codec is added.
    return "unknown";
}

std::string AudioFormatText(const AudioFormat& format) {
    const char* codec = "PCM 16-bit";
    switch (format.codec) {
        case AudioCodec::Pcm16:
            break;
        case AudioCodec::PcmU8:
            codec = "PCM 8-bit unsigned";
            break;
        case AudioCodec::MuLaw:
            codec = "G.711 \u00b5-law";
            break;
        case AudioCodec::ALaw:
            codec = "G.711 A-law";
            break;
    }
    const std::string channels = format.channels == 1 ? "mono"
                                 : format.channels == 2
                                     ? "stereo"
                                     : std::to_string(format.channels) + " channels";
    return std::string(codec) + " " + std::to_string(format.rate) + " Hz " + channels;
}

std::optional<AudioFormat> ResolveAudioFormat(const std::optional<AudioDescription>& description,
                                              std::string& why) {
    // A missing description becomes a default-constructed one, so both cases pass through the same
    // check.
    const AudioDescription d = description.value_or(AudioDescription{});
    // FromParams takes the channels (audioParam4) before the bits (audioParam3); passing them in
    // numeric order would swap the two.
    std::optional<AudioFormat> format =
        SampleFormat::FromParams(d.audioParam1, d.audioParam2, d.audioParam4, d.audioParam3);
    if (!format) {
        // Written only on refusal; on success the caller's text stays as it was.
        why = "audio of codec " + std::to_string(d.audioParam1) + ", " +
              std::to_string(d.audioParam2) + " Hz, " + std::to_string(d.audioParam3) +
              " bits and " + std::to_string(d.audioParam4) +
              " channels is not a format the decoder library plays";
    }
    return format;
}

}  // namespace localplayer

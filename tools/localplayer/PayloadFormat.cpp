#include "PayloadFormat.h"

namespace lpcli {
namespace {

constexpr int kDefaultRate = 8000;
constexpr int kMostChannels = 8;

// NAL units looked at for parameter sets and key pictures.
constexpr int kNalUnitsLooked = 8;

// The bytes after the start code (00 00 01) found at or after `from`.
std::optional<size_t> NextNalUnit(std::span<const unsigned char> p, size_t from) {
    for (size_t i = from; i + 3 < p.size(); ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            return i + 3;
        }
    }
    return std::nullopt;
}

// An H.265 NAL header: forbidden bit 0, layer 0, temporal id 1 (the second
// byte is then 01); a VPS, SPS, PPS or key picture.
bool IsH265Key(std::span<const unsigned char> nal) {
    const int type = nal.empty() ? 0 : nal[0] >> 1;
    return nal.size() >= 2 && (nal[0] & 0x81) == 0 && nal[1] == 0x01 &&
           ((type >= 32 && type <= 34) || (type >= 16 && type <= 21));
}

// An H.264 NAL header: forbidden bit 0; an SPS, PPS or IDR picture.
bool IsH264Key(std::span<const unsigned char> nal) {
    const int type = nal.empty() ? 0 : nal[0] & 0x1f;
    return !nal.empty() && (nal[0] & 0x80) == 0 && (type == 5 || type == 7 || type == 8);
}

}  // namespace

std::string VideoCodecName(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::H264:
            return "h264";
        case VideoCodec::H265:
            return "hevc";
        case VideoCodec::MJPEG:
            return "mjpeg";
    }
    return "unknown";
}

std::optional<VideoCodec> ProbeVideoCodec(std::span<const unsigned char> payload) {
    if (payload.size() >= 3 && payload[0] == 0xff && payload[1] == 0xd8 && payload[2] == 0xff) {
        return VideoCodec::MJPEG;
    }
    // Only Annex B streams start with a start code.
    if (payload.size() < 4 || payload[0] != 0 || payload[1] != 0) {
        return std::nullopt;
    }
    // A key frame carries its parameter sets or a key picture; the H.265
    // test is the stricter one, so it goes first.
    std::optional<size_t> at = NextNalUnit(payload, 0);
    for (int n = 0; at && n < kNalUnitsLooked; ++n) {
        const std::span<const unsigned char> nal = payload.subspan(*at);
        if (IsH265Key(nal)) {
            return VideoCodec::H265;
        }
        if (IsH264Key(nal)) {
            return VideoCodec::H264;
        }
        at = NextNalUnit(payload, *at);
    }
    return std::nullopt;
}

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
    return "unknown";
}

std::optional<AudioFormat> ResolveAudioFormat(const std::optional<AudioDescription>& description,
                                              std::string& why) {
    const AudioDescription d = description.value_or(AudioDescription{});
    AudioFormat format;
    format.sampleRate = d.audioParam2 > 0 ? d.audioParam2 : kDefaultRate;
    format.channels = d.audioParam4 > 0 ? d.audioParam4 : 1;
    const int bits = d.audioParam3;
    if (d.audioParam2 < 0 || format.channels > kMostChannels) {
        why = "audio of " + std::to_string(d.audioParam2) + " Hz and " +
              std::to_string(d.audioParam4) + " channels is not a format the export knows";
        return std::nullopt;
    }
    switch (d.audioParam1) {
        case 0:
        case 1:
            if (bits == 8) {
                format.codec = AudioCodec::PcmU8;
                return format;
            }
            if (bits == 16 || (bits == 0 && d.audioParam1 == 0)) {
                format.codec = AudioCodec::Pcm16;
                return format;
            }
            why =
                "linear PCM of " + std::to_string(bits) + " bits is not a format the export knows";
            return std::nullopt;
        case 2:
            format.codec = AudioCodec::MuLaw;
            return format;
        case 3:
            format.codec = AudioCodec::ALaw;
            return format;
        default:
            why = "audio codec " + std::to_string(d.audioParam1) + " is not one the export knows";
            return std::nullopt;
    }
}

}  // namespace lpcli

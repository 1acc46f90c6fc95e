/*
 * Turns a codec into its name, and a payload's bytes into a codec through CodecProbe::Probe, whose
 * Unknown becomes an empty optional, so that callers test the optional instead of comparing with
 * Unknown.
 */
#include "VideoCodecName.h"

namespace localplayer {

std::string VideoCodecName(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::H264:
            return "h264";
        case VideoCodec::H265:
            return "hevc";
        case VideoCodec::MJPEG:
            return "mjpeg";
        case VideoCodec::Unknown:
            break;
    }
    return "unknown";
}

std::optional<VideoCodec> ProbeVideoCodec(std::span<const unsigned char> payload) {
    const VideoCodec codec = CodecProbe::Probe(payload.data(), payload.size()).codec;
    if (codec == VideoCodec::Unknown) {
        return std::nullopt;
    }
    return codec;
}

}  // namespace localplayer

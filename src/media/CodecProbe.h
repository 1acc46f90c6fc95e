// Recognises a video payload's codec from its bytes, and whether it starts a
// picture that decodes on its own: Annex B start codes with H.264 or H.265
// NAL headers, or the JPEG start marker. The recording's encoder type is only
// a hint, so a payload is never decoded by what the header claims.
#ifndef LOCALPLAYER_MEDIA_CODEC_PROBE_H
#define LOCALPLAYER_MEDIA_CODEC_PROBE_H

#include <cstddef>
#include <cstdint>

enum class VideoCodec { Unknown, H264, H265, MJPEG };

struct ProbeResult {
    VideoCodec codec = VideoCodec::Unknown;
    bool keyFrame = false;
};

class CodecProbe {
public:
    static ProbeResult Probe(const std::uint8_t* data, std::size_t length);
};

#endif

// The video codec of a payload by its bytes, and its name as FFmpeg gives it.
#ifndef LOCALPLAYER_MEDIA_VIDEO_CODEC_NAME_H
#define LOCALPLAYER_MEDIA_VIDEO_CODEC_NAME_H

#include <optional>
#include <span>
#include <string>

#include "CodecProbe.h"

namespace localplayer {

// "h264", "hevc", "mjpeg", as FFmpeg names them.
std::string VideoCodecName(VideoCodec codec);
// The codec of a video payload by its bytes, as the decoder library reads
// it: H.264 and H.265 in Annex B (start codes), Motion JPEG by its start of
// image; nothing for anything else.
std::optional<VideoCodec> ProbeVideoCodec(std::span<const unsigned char> payload);

}  // namespace localplayer

#endif

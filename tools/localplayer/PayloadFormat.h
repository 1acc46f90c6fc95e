// What the payloads of a recording hold, as far as an export needs to know:
// the video codec read from the bytes of a key frame (the recordings name
// none that players agree on), and the audio format from the recording's
// audio description.
#ifndef LOCALPLAYER_CLI_PAYLOAD_FORMAT_H
#define LOCALPLAYER_CLI_PAYLOAD_FORMAT_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "InfoReport.h"

namespace lpcli {

enum class VideoCodec { H264, H265, MJPEG };

// "h264", "hevc", "mjpeg", as FFmpeg names them.
std::string VideoCodecName(VideoCodec codec);
// H.264 and H.265 in Annex B (start codes), Motion JPEG by its start of
// image; nothing for anything else.
std::optional<VideoCodec> ProbeVideoCodec(std::span<const unsigned char> payload);

enum class AudioCodec { Pcm16, PcmU8, MuLaw, ALaw };

struct AudioFormat {
    AudioCodec codec = AudioCodec::Pcm16;
    int sampleRate = 8000;
    int channels = 1;
    int BytesPerSample() const { return codec == AudioCodec::Pcm16 ? 2 : 1; }
    int BytesPerFrame() const { return BytesPerSample() * channels; }
};

// "pcm_s16le", "pcm_u8", "pcm_mulaw", "pcm_alaw".
std::string AudioCodecName(AudioCodec codec);

// The format of the audio payloads by the decoder library's audio
// parameters: codec 1 linear PCM (16-bit signed or 8-bit unsigned), 2 G.711
// µ-law, 3 G.711 A-law; codec 0 or no description is 16-bit PCM, mono, 8000
// Hz unless the rate, channels or bits say otherwise. Nothing, with the
// cause in `why`, for a description of no known format.
std::optional<AudioFormat> ResolveAudioFormat(const std::optional<AudioDescription>& description,
                                              std::string& why);

}  // namespace lpcli

#endif

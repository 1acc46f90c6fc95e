// What the payloads of a recording hold, as far as an export needs to know:
// the video codec read from the bytes of a payload (the recordings name none
// that players agree on), and the audio format from the recording's audio
// description, both as the decoder library reads them.
#ifndef LOCALPLAYER_MEDIA_EXPORT_PAYLOAD_FORMAT_H
#define LOCALPLAYER_MEDIA_EXPORT_PAYLOAD_FORMAT_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "CodecProbe.h"
#include "SampleFormat.h"
#include "VideoCodecName.h"
#include "check/RecordingSummary.h"

namespace localplayer {

// The audio payloads' format, as the decoder library plays them.
using AudioFormat = SampleFormat;

// "pcm_s16le", "pcm_u8", "pcm_mulaw", "pcm_alaw".
std::string AudioCodecName(AudioCodec codec);
// As people read it: "PCM 16-bit 8000 Hz mono", "G.711 µ-law 8000 Hz stereo".
std::string AudioFormatText(const AudioFormat& format);

// The format of the audio payloads by the decoder library's audio
// parameters: codec 1 linear PCM (16-bit signed or 8-bit unsigned), 2 G.711
// µ-law, 3 G.711 A-law; codec 0 or no description is 16-bit PCM, mono, 8000
// Hz unless the rate, channels or bits say otherwise. Nothing, with the
// cause in `why`, for a description that the decoder library does not play.
std::optional<AudioFormat> ResolveAudioFormat(const std::optional<AudioDescription>& description,
                                              std::string& why);

}  // namespace localplayer

#endif

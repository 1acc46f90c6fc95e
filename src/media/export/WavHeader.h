// The 44-byte header of a WAV (RIFF WAVE) file for the audio payloads as
// they are: linear PCM (format 1), G.711 A-law (6) or µ-law (7), which
// every player and FFmpeg read without conversion.
#ifndef LOCALPLAYER_MEDIA_EXPORT_WAV_HEADER_H
#define LOCALPLAYER_MEDIA_EXPORT_WAV_HEADER_H

#include <array>
#include <cstdint>

#include "PayloadFormat.h"

namespace localplayer {

inline constexpr std::size_t kWavHeaderBytes = 44;

// `dataBytes` of samples follow; a size past what RIFF counts (4 GiB) or
// not known yet (a pipe) is written as the largest, as streaming writers do.
std::array<std::uint8_t, kWavHeaderBytes> WavHeader(const AudioFormat& format,
                                                    std::uint64_t dataBytes);

}  // namespace localplayer

#endif

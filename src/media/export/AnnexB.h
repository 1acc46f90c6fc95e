// H.264 as MP4 and Matroska keep it: NAL units each behind its length in
// four bytes rather than behind a start code, and the parameter sets in an
// AVC decoder configuration record (avcC). FFmpeg's muxers convert Annex B
// themselves, but a byte at a time; comparing 64 bytes at a time finds the
// start codes many times faster, which counts for recordings of gigabytes.
#ifndef LOCALPLAYER_MEDIA_EXPORT_ANNEX_B_H
#define LOCALPLAYER_MEDIA_EXPORT_ANNEX_B_H

#include <optional>
#include <span>
#include <vector>

namespace localplayer {

// The NAL units of `stream` (each after a start code, 00 00 01 or with more
// zeros before, without the zeros that end it), each behind its length,
// appended to `out`.
void AppendLengthPrefixed(std::span<const unsigned char> stream, std::vector<unsigned char>& out);

// The avcC record of the first SPS and the PPSs in `stream`; nothing
// without an SPS and a PPS.
std::optional<std::vector<unsigned char>> AvcConfiguration(std::span<const unsigned char> stream);

}  // namespace localplayer

#endif

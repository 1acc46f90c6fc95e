// The codec parameters of a video stream that is copied into a container:
// its codec, picture size and, for H.264 and H.265, the parameter sets that
// MP4 and Matroska keep in the stream's header, all read from its first key
// frame. H.264's come as an avcC record, so its packets go in with lengths
// (AnnexB.h); H.265's in Annex B, which the muxers convert with its packets.
#ifndef LOCALPLAYER_MEDIA_EXPORT_VIDEO_PARAMETERS_H
#define LOCALPLAYER_MEDIA_EXPORT_VIDEO_PARAMETERS_H

#include <span>
#include <string>

#include "FfmpegHandles.h"
#include "PayloadFormat.h"

namespace localplayer {

using CodecParameters = ParametersPtr;

// Throws MediaError naming `path` when the key frame does not decode or
// lacks the parameter sets.
CodecParameters ReadVideoParameters(const std::string& path, VideoCodec codec,
                                    std::span<const unsigned char> keyFrame);

}  // namespace localplayer

#endif

// Receives raw frames through the send-frame callback, on the player's
// worker thread.
#ifndef LOCALPLAYER_MEDIA_EXPORT_FRAME_SINK_H
#define LOCALPLAYER_MEDIA_EXPORT_FRAME_SINK_H

#include <span>
#include <string>

#include "LocalPlayerInterface.h"

namespace localplayer {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The payloads as far as the player's buffer holds them; they match the
    // lengths in `info` for every well-formed record. They lie where the
    // player read them, valid only during the call, with at least 64 zero
    // bytes after them.
    virtual void OnFrame(const _DECODEINFO& info, std::span<const unsigned char> video,
                         std::span<const unsigned char> audio) = 0;
};

// Switches decode mode off and routes every frame to `sink`; throws
// MediaError naming `path` when the player refuses.
void RouteFramesTo(LocalPlayerInterface& player, FrameSink& sink, const std::string& path);

}  // namespace localplayer

#endif

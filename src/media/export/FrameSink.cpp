/*
 * Turns the player's send-frame callback into calls on a FrameSink, cutting each buffer into its
 * video part and the audio that follows it.
 */
#include "FrameSink.h"

#include <algorithm>
#include <string>

#include "MediaError.h"

namespace localplayer {
namespace {

void OnSendFrame(_DECODEINFO* info, void* data, int length, void* userData) {
    if (info == nullptr || data == nullptr) {
        return;
    }
    // The lengths come from the recording; hand on only what the buffer holds.
    const int available = std::max(length, 0);
    // Video takes its share first. With length 100, videoLength 80 and audioLength 50, audio gets
    // 20 bytes; negative lengths become 0.
    const int video = std::clamp(info->videoLength, 0, available);
    const int audio = std::clamp(info->audioLength, 0, available - video);
    const auto* bytes = static_cast<const unsigned char*>(data);
    static_cast<FrameSink*>(userData)->OnFrame(*info, {bytes, static_cast<size_t>(video)},
                                               {bytes + video, static_cast<size_t>(audio)});
}

}  // namespace

// The player gets the bare address of the sink, so the sink must outlive the callbacks.
void RouteFramesTo(LocalPlayerInterface& player, FrameSink& sink, const std::string& path) {
    if (!player.InitModel(true, false) ||
        player.SetSendFrameCallBack(&OnSendFrame, &sink) != PLAY_OK) {
        throw MediaError(path, "the player refused to hand out raw frames");
    }
}

}  // namespace localplayer

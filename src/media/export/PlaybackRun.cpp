#include "PlaybackRun.h"

#include "MediaError.h"

#include <utility>

namespace localplayer {
namespace {

// Short enough for a lively progress line and a prompt reaction to a cancel.
constexpr std::chrono::milliseconds kTick{100};
// The player ends within one frame of Stop; this leaves room for a slow disk.
constexpr std::chrono::seconds kStopTimeout{30};

PlaybackOutcome StopAndWait(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                            const std::string& path, PlaybackOutcome outcome) {
    StopPlayback(player, monitor, path);
    return outcome;
}

}  // namespace

void StopPlayback(LocalPlayerInterface& player, PlaybackMonitor& monitor, const std::string& path) {
    player.Stop();
    if (!monitor.WaitForEnd(kStopTimeout)) {
        throw MediaError(
            path, "playback did not stop within " + std::to_string(kStopTimeout.count()) + " s");
    }
}

PlaybackOutcome PlayToEnd(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                          const std::string& path, const std::function<bool()>& tick,
                          const std::function<bool()>& cancelled) {
    if (player.Play() != PLAY_OK) {
        throw MediaError(path, "the player refused to play");
    }
    while (!monitor.WaitForEnd(kTick)) {
        if (cancelled()) {
            return StopAndWait(player, monitor, path, PlaybackOutcome::Cancelled);
        }
        if (!tick()) {
            return StopAndWait(player, monitor, path, PlaybackOutcome::Aborted);
        }
    }
    return cancelled() ? PlaybackOutcome::Cancelled : PlaybackOutcome::Ended;
}

}  // namespace localplayer

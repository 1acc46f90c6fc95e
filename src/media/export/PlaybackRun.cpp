#include "PlaybackRun.h"

#include "CommandError.h"
#include "Interrupt.h"

#include <utility>

namespace lpcli {
namespace {

// Short enough for a lively progress line and a prompt reaction to Ctrl-C.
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
        throw CommandError(
            path, "playback did not stop within " + std::to_string(kStopTimeout.count()) + " s");
    }
}

PlaybackOutcome PlayToEnd(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                          const std::string& path, const std::function<bool()>& tick) {
    if (player.Play() != PLAY_OK) {
        throw CommandError(path, "the player refused to play");
    }
    while (!monitor.WaitForEnd(kTick)) {
        if (InterruptRequested()) {
            return StopAndWait(player, monitor, path, PlaybackOutcome::Interrupted);
        }
        if (!tick()) {
            return StopAndWait(player, monitor, path, PlaybackOutcome::Aborted);
        }
    }
    return InterruptRequested() ? PlaybackOutcome::Interrupted : PlaybackOutcome::Ended;
}

}  // namespace lpcli

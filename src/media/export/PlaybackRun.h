// Playback to its end, and its stop, for the commands that play a
// recording through: Ctrl-C and the commands' errors belong to the terminal.
#ifndef LOCALPLAYER_CLI_PLAYBACK_RUN_H
#define LOCALPLAYER_CLI_PLAYBACK_RUN_H

#include <functional>
#include <string>

#include "LocalPlayerInterface.h"
#include "PlaybackMonitor.h"

namespace lpcli {

enum class PlaybackOutcome { Ended, Interrupted, Aborted };

// Plays to the end report. `tick` runs on this thread between waits;
// returning false from it stops playback (Aborted). Ctrl-C stops it too
// (Interrupted). Either way the player's Stop ends it and its end report is
// awaited, so no callback runs after this returns.
PlaybackOutcome PlayToEnd(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                          const std::string& path, const std::function<bool()>& tick);
// Stops playback and waits for its end report; throws CommandError when it
// does not come.
void StopPlayback(LocalPlayerInterface& player, PlaybackMonitor& monitor, const std::string& path);

}  // namespace lpcli

#endif

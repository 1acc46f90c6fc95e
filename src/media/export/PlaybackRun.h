// Playback to its end, and its stop, for the work that plays a recording
// through: the host says when to stop.
#ifndef LOCALPLAYER_MEDIA_EXPORT_PLAYBACK_RUN_H
#define LOCALPLAYER_MEDIA_EXPORT_PLAYBACK_RUN_H

#include <functional>
#include <string>

#include "LocalPlayerInterface.h"
#include "PlaybackMonitor.h"

namespace localplayer {

enum class PlaybackOutcome { Ended, Cancelled, Aborted };

// Plays to the end report. `tick` runs on this thread between waits;
// returning false from it stops playback (Aborted). `cancelled`, asked
// there too, stops it when true (Cancelled). Either way the player's Stop
// ends it and its end report is awaited, so no callback runs after this
// returns.
PlaybackOutcome PlayToEnd(LocalPlayerInterface& player, PlaybackMonitor& monitor,
                          const std::string& path, const std::function<bool()>& tick,
                          const std::function<bool()>& cancelled);
// Stops playback and waits for its end report; throws MediaError when it
// does not come.
void StopPlayback(LocalPlayerInterface& player, PlaybackMonitor& monitor, const std::string& path);

}  // namespace localplayer

#endif

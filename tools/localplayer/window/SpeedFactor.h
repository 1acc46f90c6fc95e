// Playback speed as people give it, a factor (0.5, 2), and as the decoder
// library takes it, a power of two: step N plays 2^N times as fast.
#ifndef TOOLS_LOCALPLAYER_WINDOW_SPEED_FACTOR_H
#define TOOLS_LOCALPLAYER_WINDOW_SPEED_FACTOR_H

#include <optional>
#include <string>
#include <string_view>

namespace localplayer {

// 1/16 to 16 times as fast, in the steps the library plays.
inline constexpr int kSlowestSpeedStep = -4;
inline constexpr int kFastestSpeedStep = 4;

// The step of a factor from 0.0625 to 16 that is a power of two ("0.25",
// "2", "1/4"); nothing for anything else.
std::optional<int> SpeedStepOf(std::string_view factor);
// "1", "2", "0.5", "0.0625".
std::string SpeedFactorText(int step);

}  // namespace localplayer

#endif

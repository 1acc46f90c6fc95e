// ffplay's keys that are characters, shared by the windows of every
// platform; each window maps its own named keys (arrows, pages) itself.
#ifndef TOOLS_LOCALPLAYER_WINDOW_WINDOW_KEYS_H
#define TOOLS_LOCALPLAYER_WINDOW_WINDOW_KEYS_H

#include <optional>

#include "WindowInput.h"

namespace localplayer {

// The character as the keyboard's layout and modifiers make it: shift 8 is
// `*`, shift s is `S`. Escape counts as the character 27.
std::optional<WindowInput> InputOfCharacter(unsigned character);

}  // namespace localplayer

#endif

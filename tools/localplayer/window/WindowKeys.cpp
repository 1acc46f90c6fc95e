/*
 * Maps one typed character to the action it asks for with a single stateless switch, several
 * characters sharing an action.
 */
#include "WindowKeys.h"

namespace localplayer {

std::optional<WindowInput> InputOfCharacter(unsigned character) {
    constexpr unsigned kEscape = 27;
    switch (character) {
        case ' ':
        case 'p':
            return WindowInput::TogglePause;
        case 's':
        case '.':
            return WindowInput::Step;
        case ',':
            return WindowInput::StepBack;
        case '[':
            return WindowInput::Slower;
        case ']':
            return WindowInput::Faster;
        case 'f':
            return WindowInput::Fullscreen;
        case 'o':
            return WindowInput::ToggleDisplay;
        // Case matters: 'S' takes a snapshot but 's' steps one frame, so folding case before the
        // call would mix them up.
        case 'S':
            return WindowInput::Snapshot;
        case '9':
        case '/':
            return WindowInput::VolumeDown;
        case '0':
        case '*':
            return WindowInput::VolumeUp;
        case 'm':
            return WindowInput::ToggleMute;
        case 'q':
        case kEscape:
            return WindowInput::Quit;
        // Unbound characters, such as 'P' or 'Q', give an empty result, so check it before use.
        default:
            return std::nullopt;
    }
}

}  // namespace localplayer

// ffplay's character keys, which the X11 and the Win32 windows both read
// through the same table.
#include <gtest/gtest.h>

#include <optional>

#include "WindowKeys.h"

namespace {

using localplayer::InputOfCharacter;
using localplayer::WindowInput;

TEST(WindowKeysTest, MapsFfplaysCharacterKeys) {
    const struct {
        unsigned character;
        WindowInput input;
    } cases[] = {
        {' ', WindowInput::TogglePause},   {'p', WindowInput::TogglePause},
        {'s', WindowInput::Step},          {'.', WindowInput::Step},
        {',', WindowInput::StepBack},      {'[', WindowInput::Slower},
        {']', WindowInput::Faster},        {'f', WindowInput::Fullscreen},
        {'o', WindowInput::ToggleDisplay}, {'S', WindowInput::Snapshot},
        {'9', WindowInput::VolumeDown},    {'/', WindowInput::VolumeDown},
        {'0', WindowInput::VolumeUp},      {'*', WindowInput::VolumeUp},
        {'m', WindowInput::ToggleMute},    {'q', WindowInput::Quit},
        {27, WindowInput::Quit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InputOfCharacter(c.character), std::optional<WindowInput>(c.input))
            << "character " << c.character;
    }
}

TEST(WindowKeysTest, OtherCharactersDoNothing) {
    // Shift changes the key: P and Q are not p and q; 8 is not shift 8.
    const unsigned characters[] = {'P', 'Q', '8', 'x', '\r', 0u, 0xe9u};
    for (const unsigned character : characters) {
        EXPECT_EQ(InputOfCharacter(character), std::nullopt) << "character " << character;
    }
}

}  // namespace

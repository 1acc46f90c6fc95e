// A small bitmap font for the times drawn on a contact sheet: digits, the
// signs of a date and time and the letters of "concealed", 5 by 7 dots
// each, scaled up by whole dots.
#ifndef LOCALPLAYER_MEDIA_PICTURE_LABEL_FONT_H
#define LOCALPLAYER_MEDIA_PICTURE_LABEL_FONT_H

#include <cstdint>
#include <string>

#include "Picture.h"

namespace localplayer {

inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 7;

// Width in pixels of `text` drawn with dots of `scale` pixels.
int LabelWidth(const std::string& text, int scale);
// Draws `text` with its top left corner at (x, y), clipped to the picture.
// Characters the font lacks are left blank.
void DrawLabel(Picture& picture, int x, int y, const std::string& text, int scale,
               const std::uint8_t (&color)[3]);

}  // namespace localplayer

#endif

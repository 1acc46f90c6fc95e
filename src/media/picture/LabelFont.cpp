/*
 * Draws short texts into a picture from a table of dot patterns. DrawLabel looks up the glyph of a
 * character, walks its rows and columns and has Dot paint a square for each set bit. LabelWidth
 * uses the same advance per character, so a caller can place or frame a label before drawing it.
 */
#include "LabelFont.h"

#include <array>

namespace localplayer {
namespace {

// One dot column of space between characters.
constexpr int kAdvance = kGlyphColumns + 1;

struct Glyph {
    char character;
    std::array<std::uint8_t, kGlyphRows> rows;  // bit 4 is the leftmost dot
};

// Each number is one row from the top, its low five bits the dots: 0x0C is 01100, which lights
// columns 1 and 2. The array's size has to follow when a character is added.
constexpr std::array<Glyph, 20> kGlyphs = {{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    // The letters of "concealed".
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
}};

// Null for a character without a pattern; upper and lower case are different characters here.
const Glyph* Find(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.character == c) {
            return &g;
        }
    }
    return nullptr;
}

// Clips pixel by pixel, so a dot that straddles the edge is painted in part and a label may start
// at negative coordinates.
void Dot(Picture& picture, int x, int y, int scale, const std::uint8_t (&color)[3]) {
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px >= 0 && py >= 0 && px < picture.width && py < picture.height) {
                std::uint8_t* p = picture.Pixel(px, py);
                p[0] = color[0];
                p[1] = color[1];
                p[2] = color[2];
            }
        }
    }
}

}  // namespace

// The gap after the last character is left off: two characters at scale 3 take (2 * 6 - 1) * 3 =
// 33 pixels.
int LabelWidth(const std::string& text, int scale) {
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kAdvance - 1) * scale;
}

void DrawLabel(Picture& picture, int x, int y, const std::string& text, int scale,
               const std::uint8_t (&color)[3]) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = Find(text[i]);
        if (glyph == nullptr) {
            // The position comes from i, so a skipped character still takes up its cell.
            continue;
        }
        const int left = x + static_cast<int>(i) * kAdvance * scale;
        for (int row = 0; row < kGlyphRows; ++row) {
            for (int column = 0; column < kGlyphColumns; ++column) {
                // Column 0 tests bit 4 and column 4 tests bit 0, so 0x11 lights the two outer
                // columns.
                if ((glyph->rows[row] >> (kGlyphColumns - 1 - column)) & 1) {
                    Dot(picture, left + column * scale, y + row * scale, scale, color);
                }
            }
        }
    }
}

}  // namespace localplayer

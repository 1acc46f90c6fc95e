/*
 * Collects scaled thumbnails and paints them onto one background-coloured picture. The constructor
 * fixes the thumbnail height and label scale, Add scales each picture to that size at once, and
 * Compose derives the grid from the number of tiles. Compose changes no member, so more tiles can
 * be added and the sheet composed again.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <utility>

#include "LabelFont.h"
#include "PictureCodec.h"

namespace localplayer {
namespace {

constexpr int kGap = 8;
// Room under a thumbnail for a label of "2024-01-15 08:00:10" at twice
// the font's size; narrower thumbnails get it at its own size.
constexpr int kLongLabel = 19;
constexpr std::uint8_t kBackground[3] = {24, 24, 24};
constexpr std::uint8_t kText[3] = {240, 240, 240};
constexpr std::uint8_t kConcealedText[3] = {255, 176, 0};
constexpr const char* kConcealedMark = "concealed";

}  // namespace

ContactSheet::ContactSheet(SheetLayout layout, int pictureWidth, int pictureHeight)
    : m_layout(layout) {
    // Keeps a zero width from dividing by zero below.
    const int width = std::max(pictureWidth, 1);
    // Even sizes suit every scaler.
    m_thumbnailHeight = std::max(2, (m_layout.thumbnailWidth * pictureHeight / width + 1) / 2 * 2);
    // The scale is settled once by the widest expected label, so all labels on a sheet have the
    // same size.
    m_labelScale = m_layout.thumbnailWidth >= LabelWidth(std::string(kLongLabel, '0'), 2) ? 2 : 1;
}

void ContactSheet::Add(const Picture& picture, const std::string& label, bool concealed) {
    m_tiles.push_back(
        {ScalePicture(picture, m_layout.thumbnailWidth, m_thumbnailHeight), label, concealed});
}

// The word on a dark box in the thumbnail's top left corner.
void ContactSheet::MarkConcealed(Picture& sheet, int left, int top) const {
    const int pad = m_labelScale * 2;
    const int width = LabelWidth(kConcealedMark, m_labelScale) + 2 * pad;
    const int height = kGlyphRows * m_labelScale + 2 * pad;
    // The box is clipped to the sheet's right and bottom edges.
    for (int y = top; y < top + height && y < sheet.height; ++y) {
        for (int x = left; x < left + width && x < sheet.width; ++x) {
            std::copy(std::begin(kBackground), std::end(kBackground), sheet.Pixel(x, y));
        }
    }
    DrawLabel(sheet, left + pad, top + pad, kConcealedMark, m_labelScale, kConcealedText);
}

Picture ContactSheet::Compose() const {
    const int count = static_cast<int>(m_tiles.size());
    // Fewer tiles than columns narrow the sheet. An empty one still gets one column, which keeps
    // the division below valid, but no rows.
    const int columns = std::max(1, std::min(m_layout.columns, count));
    // Rounds up: 6 tiles in 4 columns give (6 + 3) / 4 = 2 rows.
    const int rows = (count + columns - 1) / columns;
    // The extra gap is split evenly, half above the label text and half below.
    const int labelHeight = kGlyphRows * m_labelScale + kGap;
    const int tileWidth = m_layout.thumbnailWidth + kGap;
    const int tileHeight = m_thumbnailHeight + labelHeight + kGap;
    // Each tile brings the gap on its right and below it; the added one is the left and top
    // margin. Four 320-pixel columns make 4 * 328 + 8 = 1320 pixels.
    Picture sheet(columns * tileWidth + kGap, rows * tileHeight + kGap);
    for (std::size_t i = 0; i + 3 <= sheet.rgb.size(); i += 3) {
        std::copy(std::begin(kBackground), std::end(kBackground), &sheet.rgb[i]);
    }
    for (int i = 0; i < count; ++i) {
        const Tile& tile = m_tiles[i];
        // Tiles fill row by row: in 4 columns, tile 5 lands in column 1 of row 1, at left = 8 +
        // 328 = 336.
        const int left = kGap + (i % columns) * tileWidth;
        const int top = kGap + (i / columns) * tileHeight;
        for (int y = 0; y < tile.thumbnail.height; ++y) {
            std::copy_n(tile.thumbnail.Pixel(0, y), tile.thumbnail.width * 3,
                        sheet.Pixel(left, top + y));
        }
        DrawLabel(sheet, left, top + m_thumbnailHeight + kGap / 2, tile.label, m_labelScale,
                  tile.concealed ? kConcealedText : kText);
        // Drawn after the thumbnail, whose rows would otherwise cover the mark.
        if (tile.concealed) MarkConcealed(sheet, left, top);
    }
    return sheet;
}

}  // namespace localplayer

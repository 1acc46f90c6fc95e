// A contact sheet: thumbnails in rows, each with its time written below it,
// so that a long recording can be seen at a glance.
#ifndef LOCALPLAYER_MEDIA_PICTURE_CONTACT_SHEET_H
#define LOCALPLAYER_MEDIA_PICTURE_CONTACT_SHEET_H

#include <string>
#include <vector>

#include "Picture.h"

namespace localplayer {

struct SheetLayout {
    int columns = 4;
    int thumbnailWidth = 320;
};

class ContactSheet {
public:
    // Thumbnails keep the first picture's shape.
    ContactSheet(SheetLayout layout, int pictureWidth, int pictureHeight);

    int ThumbnailHeight() const { return m_thumbnailHeight; }
    // Adds `picture`, scaled, with `label` below it, after the ones before;
    // a concealed picture says so on itself, and its label is amber.
    void Add(const Picture& picture, const std::string& label, bool concealed = false);
    std::size_t Count() const { return m_tiles.size(); }
    Picture Compose() const;

private:
    struct Tile {
        Picture thumbnail;
        std::string label;
        bool concealed;
    };
    void MarkConcealed(Picture& sheet, int left, int top) const;

    SheetLayout m_layout;
    int m_thumbnailHeight = 0;
    int m_labelScale = 1;
    std::vector<Tile> m_tiles;
};

}  // namespace localplayer

#endif

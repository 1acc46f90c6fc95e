// The contact sheet of chosen frame records, as the decoder library shows
// their pictures, each labelled with its local time. From a damaged
// recording a picture that does not decode gives way to a later one of its
// interval, or to FFmpeg's concealed picture, marked on the sheet; with
// neither it is left out.
#ifndef LOCALPLAYER_MEDIA_PICTURE_SHEET_OF_PICTURES_H
#define LOCALPLAYER_MEDIA_PICTURE_SHEET_OF_PICTURES_H

#include <cstddef>
#include <functional>
#include <vector>

#include "ContactSheet.h"
#include "Picture.h"
#include "PictureChooser.h"
#include "PictureTaker.h"

namespace localplayer {

struct SheetOutcome {
    Picture sheet;  // empty when no picture decodes
    // For each record asked for, what stands for it (without its bitmap).
    std::vector<ChosenPicture> pictures;
};

// The sheet of `records` in order; each stands for the records up to the
// next one, the last for those before `end`. `before` runs before each is
// taken, with its place.
SheetOutcome ComposeSheet(PictureChooser& chooser, PictureTaker& taker,
                          const std::vector<std::size_t>& records, std::size_t end,
                          SheetLayout layout, const std::function<void(std::size_t)>& before);

}  // namespace localplayer

#endif

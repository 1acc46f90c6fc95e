// The contact sheet of chosen frame records, as the decoder library shows
// their pictures, each labelled with its local time.
#ifndef LOCALPLAYER_MEDIA_SHEET_OF_PICTURES_H
#define LOCALPLAYER_MEDIA_SHEET_OF_PICTURES_H

#include <cstddef>
#include <functional>
#include <vector>

#include "ContactSheet.h"
#include "Picture.h"
#include "PictureTaker.h"

namespace lpcli {

// The sheet of `records` in order; `before` runs before each is taken, with
// its place. The taker has been started.
Picture ComposeSheet(PictureTaker& taker, const std::vector<std::size_t>& records,
                     SheetLayout layout, const std::function<void(std::size_t)>& before);

}  // namespace lpcli

#endif

#include "SheetOfPictures.h"

#include <optional>

#include "PictureCodec.h"
#include "time/TimeText.h"

namespace lpcli {

Picture ComposeSheet(PictureTaker& taker, const std::vector<std::size_t>& records,
                     SheetLayout layout, const std::function<void(std::size_t)>& before) {
    std::optional<ContactSheet> sheet;
    for (std::size_t i = 0; i < records.size(); ++i) {
        before(i);
        const Picture picture = DecodeBitmap(taker.Take(records[i]));
        if (!sheet) {
            sheet.emplace(layout, picture.width, picture.height);
        }
        sheet->Add(picture, FormatLocalTime(taker.Stepper().Record(records[i]).timeSec));
    }
    return sheet ? sheet->Compose() : Picture{};
}

}  // namespace lpcli

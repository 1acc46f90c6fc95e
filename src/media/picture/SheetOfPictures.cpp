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
        const RecordInfo& r = taker.Stepper().Record(records[i]);
        sheet->Add(picture, FormatLocalTimeMs(r.timeSec, r.timeMs));
    }
    return sheet ? sheet->Compose() : Picture{};
}

}  // namespace lpcli

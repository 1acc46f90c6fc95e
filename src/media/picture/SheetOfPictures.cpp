/*
 * Walks the asked records once, lets the chooser find a picture for each interval and puts those
 * found on one contact sheet. An interval without a picture adds nothing to the sheet but still
 * gets its entry in the outcome, so entries match the records by position.
 */
#include "SheetOfPictures.h"

#include <optional>

#include "PictureCodec.h"
#include "time/TimeText.h"

namespace localplayer {

SheetOutcome ComposeSheet(PictureChooser& chooser, PictureTaker& taker,
                          const std::vector<std::size_t>& records, std::size_t end,
                          SheetLayout layout, const std::function<void(std::size_t)>& before) {
    SheetOutcome outcome;
    std::optional<ContactSheet> sheet;
    for (std::size_t i = 0; i < records.size(); ++i) {
        before(i);
        const std::size_t next = i + 1 < records.size() ? records[i + 1] : end;
        ChosenPicture chosen = chooser.Within(records[i], next);
        if (chosen.outcome != PictureOutcome::None) {
            const Picture picture = DecodeBitmap(std::move(chosen.bitmap));
            // Created only now because the first picture found supplies the size.
            if (!sheet) sheet.emplace(layout, picture.width, picture.height);
            // The label takes the chosen record's time, which may be later than that of
            // records[i].
            const RecordInfo& r = taker.Stepper().Record(chosen.record);
            sheet->Add(picture, FormatLocalTimeMs(r.timeSec, r.timeMs),
                       chosen.outcome == PictureOutcome::Concealed);
        }
        // Sixteen 1080p bitmaps would hold 100 MB.
        std::vector<std::uint8_t>().swap(chosen.bitmap);
        outcome.pictures.push_back(std::move(chosen));
    }
    if (sheet) outcome.sheet = sheet->Compose();
    return outcome;
}

}  // namespace localplayer

/*
 * Picks which record's picture to hand out, going by a verdict on how it decodes. Clean records
 * are fetched through the taker, concealed ones are encoded from the judge's own picture, and the
 * rest give an empty result. Both public methods go through Judge and Concealed, which have one
 * version for each kind of build.
 */
#include "PictureChooser.h"

#include <optional>

#if defined(LOCALPLAYER_JUDGES_PICTURES)
#include "FrameJudge.h"
#include "PictureCodec.h"
#endif

namespace localplayer {

#if defined(LOCALPLAYER_JUDGES_PICTURES)
PictureChooser::PictureChooser(PictureTaker& taker, const std::string& path)
    : m_taker(taker), m_judge(std::make_unique<FrameJudge>(path, taker.Stepper())) {}

PictureOutcome PictureChooser::Judge(std::size_t index) { return m_judge->Judge(index); }

ChosenPicture PictureChooser::Concealed(std::size_t index) {
    return {PictureOutcome::Concealed, index, EncodeBitmap(m_judge->LastPicture())};
}
#else
// Nothing judges pictures without FFmpeg's libraries.
class FrameJudge {};

PictureChooser::PictureChooser(PictureTaker& taker, const std::string&) : m_taker(taker) {}

PictureOutcome PictureChooser::Judge(std::size_t) { return PictureOutcome::Clean; }

// Not reached in this build, because Judge answers Clean for every record.
ChosenPicture PictureChooser::Concealed(std::size_t index) {
    return {PictureOutcome::None, index, {}};
}
#endif

PictureChooser::~PictureChooser() = default;

ChosenPicture PictureChooser::Exactly(std::size_t index) {
    switch (Judge(index)) {
        case PictureOutcome::Clean:
            return {PictureOutcome::Clean, index, m_taker.Take(index)};
        case PictureOutcome::Concealed:
            return Concealed(index);
        case PictureOutcome::None:
            break;
    }
    return {PictureOutcome::None, index, {}};
}

ChosenPicture PictureChooser::Within(std::size_t first, std::size_t before) {
    std::optional<ChosenPicture> concealed;
    // The second test lets `first` be judged even when `before` is not greater than it.
    for (std::size_t i = first; i < before || i == first; ++i) {
        if (i >= m_taker.Stepper().Records()) break;
        if (m_taker.Stepper().Record(i).videoLength <= 0) continue;
        const PictureOutcome outcome = Judge(i);
        if (outcome == PictureOutcome::Clean) {
            return {PictureOutcome::Clean, i, m_taker.Take(i)};
        }
        // Encoded at once, because the judge keeps only the picture of the record judged last.
        if (outcome == PictureOutcome::Concealed && !concealed) concealed = Concealed(i);
    }
    if (concealed) return std::move(*concealed);
    return {PictureOutcome::None, first, {}};
}

}  // namespace localplayer

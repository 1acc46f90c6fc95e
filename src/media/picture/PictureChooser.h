// Pictures from damaged recordings: the picture asked for when it decodes
// cleanly, else another of the records allowed to stand in for it, else
// FFmpeg's concealed picture, else none. A build without FFmpeg's libraries
// judges nothing and takes every picture as the decoder library gives it.
#ifndef LOCALPLAYER_MEDIA_PICTURE_PICTURE_CHOOSER_H
#define LOCALPLAYER_MEDIA_PICTURE_PICTURE_CHOOSER_H

#include <cstddef>
#include <memory>
#include <string>

#include "ChosenPicture.h"
#include "PictureTaker.h"

namespace localplayer {

class FrameJudge;

class PictureChooser {
public:
    // The taker has been started.
    PictureChooser(PictureTaker& taker, const std::string& path);
    ~PictureChooser();
    PictureChooser(const PictureChooser&) = delete;
    PictureChooser& operator=(const PictureChooser&) = delete;

    // The picture of record `index` itself.
    ChosenPicture Exactly(std::size_t index);
    // The picture of `first`, or of the first record before `before` that
    // decodes cleanly, or the concealed picture of the first that gives one.
    ChosenPicture Within(std::size_t first, std::size_t before);

private:
    PictureOutcome Judge(std::size_t index);
    ChosenPicture Concealed(std::size_t index);

    PictureTaker& m_taker;
    std::unique_ptr<FrameJudge> m_judge;
};

}  // namespace localplayer

#endif

// The picture that stands for one asked for, and how it came out.
#ifndef LOCALPLAYER_MEDIA_PICTURE_CHOSEN_PICTURE_H
#define LOCALPLAYER_MEDIA_PICTURE_CHOSEN_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace localplayer {

enum class PictureOutcome {
    Clean,      // the decoder library's picture, every payload to it decoded cleanly
    Concealed,  // FFmpeg's picture, with the damage on the way concealed
    None,       // no picture decodes for the record
};

struct ChosenPicture {
    PictureOutcome outcome = PictureOutcome::None;
    std::size_t record = 0;            // whose picture it is; with None, the one asked for
    std::vector<std::uint8_t> bitmap;  // a Windows bitmap's bytes; empty with None
};

}  // namespace localplayer

#endif

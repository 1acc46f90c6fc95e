/*
 * Tries the window's full width first and falls back to its full height when the picture would be
 * too tall.
 */
#include "PictureFit.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>

PicturePlace FitPicture(const AVFrame* picture, const PictureRect& source, int windowW,
                        int windowH) {
    double shape = static_cast<double>(source.Width()) / source.Height();
    if (picture->sample_aspect_ratio.num > 0 && picture->sample_aspect_ratio.den > 0) {
        // 720 x 576 with samples of 16:15 has the shape 1.25 * 16 / 15 = 1.333; in a 1920 x 1080
        // window it becomes 1440 x 1080 at x = 240.
        shape *= static_cast<double>(picture->sample_aspect_ratio.num) /
                 picture->sample_aspect_ratio.den;
    }
    PicturePlace place;
    place.width = windowW;
    place.height = static_cast<int>(windowW / shape + 0.5);
    if (place.height > windowH) {
        place.height = windowH;
        place.width = static_cast<int>(windowH * shape + 0.5);
    }
    place.width = std::clamp(place.width, 1, windowW);
    place.height = std::clamp(place.height, 1, windowH);
    place.x = (windowW - place.width) / 2;
    place.y = (windowH - place.height) / 2;
    return place;
}

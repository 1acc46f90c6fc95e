// Where a picture goes in a window: the largest rectangle of the shown part's
// shape (in pixels of the picture's sample aspect), centred, black bars
// around it. The window outputs of every platform place pictures alike.
#ifndef LOCALPLAYER_DECODER_PICTURE_FIT_H
#define LOCALPLAYER_DECODER_PICTURE_FIT_H

#include "PictureConverter.h"

struct AVFrame;

struct PicturePlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PicturePlace&) const = default;
};

PicturePlace FitPicture(const AVFrame* picture, const PictureRect& source, int windowW,
                        int windowH);

#endif

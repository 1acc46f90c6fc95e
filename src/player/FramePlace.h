// Where a frame handed to the host lies in the file, which _DECODEINFO does
// not carry, and the frame callback of the library's own front ends that
// hands it with the frame.
#ifndef LOCALPLAYER_PLAYER_FRAME_PLACE_H
#define LOCALPLAYER_PLAYER_FRAME_PLACE_H

#include <cstdint>

#include "LocalPlayerInterface.h"

struct FramePlace {
    std::int64_t offset;  // of the record's header
    bool keyFrame;        // the header's flag is 1
};

using SendRecordCallBack = void (*)(_DECODEINFO* info, const FramePlace& place, void* data,
                                    int length, void* userData);

#endif

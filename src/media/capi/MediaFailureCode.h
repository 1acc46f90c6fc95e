// The media C interface's result code for each kind of MediaError.
#ifndef LOCALPLAYER_MEDIA_CAPI_MEDIA_FAILURE_CODE_H
#define LOCALPLAYER_MEDIA_CAPI_MEDIA_FAILURE_CODE_H

#include "MediaError.h"
#include "localplayer_media.h"

// Maps by explicit cases, so the enumerators of MediaFailure can be reordered without changing the
// codes a host sees. Other, like a value outside the enumerators, leaves the switch and becomes
// the general LP_FAILED.
inline int32_t CodeOf(localplayer::MediaFailure failure) {
    switch (failure) {
        case localplayer::MediaFailure::NullPath:
            return LP_ERR_NULL_PATH;
        case localplayer::MediaFailure::UnsupportedFile:
            return LP_ERR_UNSUPPORTED_FILE;
        case localplayer::MediaFailure::NotOpened:
            return LP_ERR_OPEN_FAILED;
        case localplayer::MediaFailure::OutOfRange:
            return LP_ERR_OUT_OF_RANGE;
        case localplayer::MediaFailure::OutputExists:
            return LP_ERR_OUTPUT_EXISTS;
        case localplayer::MediaFailure::WriteFailed:
            return LP_ERR_WRITE_FAILED;
        case localplayer::MediaFailure::Other:
            break;
    }
    return LP_FAILED;
}

#endif

// The media C interface's result code for each kind of MediaError.
#ifndef LOCALPLAYER_MEDIA_CAPI_MEDIA_FAILURE_CODE_H
#define LOCALPLAYER_MEDIA_CAPI_MEDIA_FAILURE_CODE_H

#include "MediaError.h"
#include "localplayer_media.h"

inline int32_t CodeOf(lpcli::MediaFailure failure) {
    switch (failure) {
        case lpcli::MediaFailure::NullPath:
            return LP_ERR_NULL_PATH;
        case lpcli::MediaFailure::UnsupportedFile:
            return LP_ERR_UNSUPPORTED_FILE;
        case lpcli::MediaFailure::NotOpened:
            return LP_ERR_OPEN_FAILED;
        case lpcli::MediaFailure::OutOfRange:
            return LP_ERR_OUT_OF_RANGE;
        case lpcli::MediaFailure::OutputExists:
            return LP_ERR_OUTPUT_EXISTS;
        case lpcli::MediaFailure::WriteFailed:
            return LP_ERR_WRITE_FAILED;
        case lpcli::MediaFailure::Other:
            break;
    }
    return LP_FAILED;
}

#endif

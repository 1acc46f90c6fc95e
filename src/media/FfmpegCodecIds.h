// FFmpeg's codec ids of the codecs that the payloads hold.
#ifndef LOCALPLAYER_MEDIA_FFMPEG_CODEC_IDS_H
#define LOCALPLAYER_MEDIA_FFMPEG_CODEC_IDS_H

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "CodecProbe.h"
#include "SampleFormat.h"

// Unknown leaves the switch and becomes AV_CODEC_ID_NONE. There is no default label, so a compiler
// that warns about unhandled enumerators can point out a new codec.
inline AVCodecID CodecIdOf(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::H264:
            return AV_CODEC_ID_H264;
        case VideoCodec::H265:
            return AV_CODEC_ID_HEVC;
        case VideoCodec::MJPEG:
            return AV_CODEC_ID_MJPEG;
        case VideoCodec::Unknown:
            break;
    }
    return AV_CODEC_ID_NONE;
}

inline AVCodecID CodecIdOf(AudioCodec codec) {
    switch (codec) {
        case AudioCodec::Pcm16:
            // The byte order is fixed by the payload, not by the host, hence the explicit LE
            // variant.
            return AV_CODEC_ID_PCM_S16LE;
        case AudioCodec::PcmU8:
            return AV_CODEC_ID_PCM_U8;
        case AudioCodec::MuLaw:
            return AV_CODEC_ID_PCM_MULAW;
        case AudioCodec::ALaw:
            return AV_CODEC_ID_PCM_ALAW;
    }
    return AV_CODEC_ID_NONE;
}

#endif

// Stateless helpers that take a frame record apart for the pump.
#ifndef LOCALPLAYER_FRAME_ZEB_DATA_FRAME_H
#define LOCALPLAYER_FRAME_ZEB_DATA_FRAME_H

#include <cstdint>

#include "frame/FrameHeader.h"

class ZEBDataFrame {
public:
    ZEBDataFrame() = default;
    ZEBDataFrame(const ZEBDataFrame&) = default;
    ZEBDataFrame& operator=(const ZEBDataFrame&) = default;
    virtual ~ZEBDataFrame();

    // Inline, as the header's decoding: the pump takes every record apart.
    // Copies the seven header values into info; nothing for a null header
    // or a zero record length.
    void UnpackFrameHeader(const unsigned char* header, int recordLength,
                           FrameDecodeInfo* info) const {
        if (header == nullptr || recordLength == 0 || info == nullptr) return;
        const FrameHeader fields = FrameHeader::Decode(header);
        // Written whole, so that the record is read back whole at full speed.
        *info = FrameDecodeInfo{fields.videoParam1, fields.videoParam2,
                                fields.videoParam3, static_cast<int>(fields.videoLength),
                                fields.audioLength, fields.timeSec,
                                fields.timeMs,      info->decoder};
    }

    // Steps data past the header of the record it points at, and shortens length.
    void SkipFrameHeader(const unsigned char*& data, std::uint32_t& length) const {
        // Every record carries a whole header, so short records step past it as well.
        if (data == nullptr || length < FrameHeader::kSize) return;
        data += FrameHeader::kSize;
        length -= FrameHeader::kSize;
    }
};

#endif

// Stateless helpers that take a frame record apart for the pump.
#ifndef LOCALPLAYER_ZEBDATAFRAME_H
#define LOCALPLAYER_ZEBDATAFRAME_H

#include <cstdint>

#include "frame/FrameHeader.h"

class ZEBDataFrame {
public:
    ZEBDataFrame() = default;
    ZEBDataFrame(const ZEBDataFrame&) = default;
    ZEBDataFrame& operator=(const ZEBDataFrame&) = default;
    virtual ~ZEBDataFrame() = default;

    // Copies the seven header values into info; nothing for a null header
    // or a zero record length.
    void UnpackFrameHeader(const unsigned char* header, int recordLength,
                           FrameDecodeInfo* info) const;

    // Steps data past the header of the record it points at, and shortens length.
    void SkipFrameHeader(const unsigned char*& data, std::uint32_t& length) const;
};

#endif

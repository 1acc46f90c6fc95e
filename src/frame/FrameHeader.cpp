/*
 * Builds a header from 24 bytes, each field loaded from its fixed offset, so neither the host's
 * byte order nor the alignment of the bytes matters; the caller must supply all 24.
 */
#include "frame/FrameHeader.h"

#include "frame/ByteOrder.h"

FrameHeader FrameHeader::Decode(const unsigned char* bytes) {
    FrameHeader header{};
    header.videoParam1 = LoadLE16(bytes + 0);
    header.videoParam2 = LoadLE16(bytes + 2);
    header.videoParam3 = LoadLE16(bytes + 4);
    header.timeMs = LoadLE16(bytes + 6);
    header.timeSec = LoadLE32Signed(bytes + 8);
    header.videoLength = LoadLE32(bytes + 12);
    for (int i = 0; i < 4; ++i) header.reserved1[i] = bytes[16 + i];
    header.audioLength = LoadLE16(bytes + 20);
    header.keyFrame = bytes[22];
    header.reserved2 = bytes[23];
    return header;
}

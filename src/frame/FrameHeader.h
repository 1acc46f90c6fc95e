// The 24-byte header of every frame record, and the per-frame values the
// pump fills from it.
#ifndef LOCALPLAYER_FRAME_FRAME_HEADER_H
#define LOCALPLAYER_FRAME_FRAME_HEADER_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/ByteOrder.h"

// The longest frame record, header included.
constexpr int MAX_FRAME_RECORD = 0x200000;
// Zero bytes after a record handed to a host: FFmpeg's input padding.
constexpr int FRAME_PADDING = 64;
// The least video a record carries to count as a picture: a seek lands only
// on such a record, and only such a key frame starts decoding.
constexpr std::uint32_t MIN_COUNTED_VIDEO_FRAME = 50;

struct FrameHeader {
    std::uint16_t videoParam1;
    std::uint16_t videoParam2;
    std::uint16_t videoParam3;
    std::uint16_t timeMs;
    std::int32_t timeSec;
    std::uint32_t videoLength;
    std::uint8_t reserved1[4];
    std::uint16_t audioLength;
    std::uint8_t keyFrame;  // 1 marks a key frame; any other value does not
    std::uint8_t reserved2;

    static constexpr int kSize = 24;

    // Inline: the pump decodes every record's header, and a call returning
    // the fields through memory costs more than the decoding.
    static FrameHeader Decode(const unsigned char* bytes) {
        FrameHeader header{};
        if constexpr (std::endian::native == std::endian::little) {
            // The fields lie in the struct as in the file (see the checks
            // below): one copy, which the caller's wide moves of the struct
            // read back without waiting on ten narrow stores.
            std::memcpy(&header, bytes, kSize);
            return header;
        }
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
    // Header and payloads; 64-bit so that no header can wrap it.
    std::int64_t RecordLength() const {
        return kSize + static_cast<std::int64_t>(videoLength) + audioLength;
    }
};
static_assert(sizeof(FrameHeader) == FrameHeader::kSize, "FrameHeader is 24 bytes");
static_assert(offsetof(FrameHeader, timeMs) == 6 && offsetof(FrameHeader, timeSec) == 8 &&
                  offsetof(FrameHeader, videoLength) == 12 &&
                  offsetof(FrameHeader, audioLength) == 20 && offsetof(FrameHeader, keyFrame) == 22,
              "FrameHeader's fields lie at their offsets in the file");

struct FrameDecodeInfo {
    int videoParam1;
    int videoParam2;
    int videoParam3;
    int videoLength;
    int audioLength;
    int timeSec;
    int timeMs;
    int decoder;  // the decoder instance handle at the time of the frame
};
static_assert(sizeof(FrameDecodeInfo) == 32, "FrameDecodeInfo is eight 32-bit fields");

#endif

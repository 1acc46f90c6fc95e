#include "frame/ZEBDataFrame.h"

void ZEBDataFrame::UnpackFrameHeader(const unsigned char* header, int recordLength,
                                     FrameDecodeInfo* info) const {
    if (header == nullptr || recordLength == 0 || info == nullptr) return;
    const FrameHeader fields = FrameHeader::Decode(header);
    info->videoParam1 = fields.videoParam1;
    info->videoParam2 = fields.videoParam2;
    info->videoParam3 = fields.videoParam3;
    info->videoLength = static_cast<int>(fields.videoLength);
    info->audioLength = fields.audioLength;
    info->timeSec = fields.timeSec;
    info->timeMs = fields.timeMs;
}

void ZEBDataFrame::SkipFrameHeader(const unsigned char*& data, std::uint32_t& length) const {
    // Every record carries a whole header, so short records step past it as well.
    if (data == nullptr || length < FrameHeader::kSize) return;
    data += FrameHeader::kSize;
    length -= FrameHeader::kSize;
}

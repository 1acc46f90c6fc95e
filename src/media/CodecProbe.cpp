#include "CodecProbe.h"

#include <cstring>

namespace {

// Calls visit with the bytes after each Annex B start code (00 00 01, also
// 00 00 00 01), in one pass that looks only at the bytes 01 memchr finds.
template <typename Visit>
void ForEachNal(const std::uint8_t* data, std::size_t length, Visit visit) {
    std::size_t from = 0;  // where the next start code may begin
    while (from + 3 <= length) {
        const void* one = std::memchr(data + from + 2, 1, length - from - 2);
        if (one == nullptr) return;
        const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(one) - data);
        if (data[at - 1] == 0 && data[at - 2] == 0 && at + 1 < length) visit(data + at + 1);
        from = at + 1;
    }
}

bool StartsWithStartCode(const std::uint8_t* data, std::size_t length) {
    if (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return true;
    return length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

// H.265 NAL headers are two bytes: layer 0 and a temporal id of at least 1
// make the second byte 1 to 7, which an H.264 slice, picture parameter set or
// sequence parameter set never starts with.
bool IsH265Header(const std::uint8_t* nal, const std::uint8_t* end) {
    if (nal + 2 > end || (nal[0] & 0x80) != 0) return false;
    const int type = (nal[0] >> 1) & 0x3f;
    const bool known = type <= 9 || (type >= 16 && type <= 21) || (type >= 32 && type <= 40);
    return known && nal[1] >= 1 && nal[1] <= 7 && (nal[0] & 1) == 0;
}

bool IsH264Header(const std::uint8_t nal) {
    const int type = nal & 0x1f;
    return (nal & 0x80) == 0 && type >= 1 && type <= 20 && type != 14 && type != 15 && type != 16 &&
           type != 17 && type != 18;
}

ProbeResult ProbeAnnexB(const std::uint8_t* data, std::size_t length) {
    const std::uint8_t* end = data + length;
    bool any = false;
    bool allH265 = true;
    bool allH264 = true;
    bool h265Key = false;
    bool h264Key = false;
    ForEachNal(data, length, [&](const std::uint8_t* nal) {
        any = true;
        allH265 = allH265 && IsH265Header(nal, end);
        allH264 = allH264 && IsH264Header(*nal);
        const int h265Type = (nal[0] >> 1) & 0x3f;
        h265Key = h265Key || (h265Type >= 16 && h265Type <= 21);
        h264Key = h264Key || (*nal & 0x1f) == 5;
    });
    if (!any) return {};
    if (allH265) return {VideoCodec::H265, h265Key};
    if (allH264) return {VideoCodec::H264, h264Key};
    return {};
}

}  // namespace

ProbeResult CodecProbe::Probe(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr) return {};
    if (length >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        return {VideoCodec::MJPEG, true};
    }
    if (!StartsWithStartCode(data, length)) return {};
    return ProbeAnnexB(data, length);
}

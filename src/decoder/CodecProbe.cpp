/*
 * Tells the codec of one payload, and whether it holds a key frame, from its bytes alone. The JPEG
 * marker is tried first; otherwise a start code must stand at the very front, and the header after
 * each start code is checked. Nothing is kept between calls, and the collected pointers point into
 * the caller's buffer.
 */
#include "CodecProbe.h"

#include <vector>

namespace {

// The bytes after each Annex B start code (00 00 01, also 00 00 00 01).
std::vector<const std::uint8_t*> NalStarts(const std::uint8_t* data, std::size_t length) {
    std::vector<const std::uint8_t*> starts;
    for (std::size_t i = 0; i + 3 <= length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // A start code that ends the payload has no header byte to read, so it is left out.
            if (i + 3 < length) starts.push_back(data + i + 3);
            // With the loop's own step this moves past all three bytes of the start code.
            i += 2;
        }
    }
    return starts;
}

bool StartsWithStartCode(const std::uint8_t* data, std::size_t length) {
    if (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return true;
    return length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

// H.265 NAL headers are two bytes: layer 0 and a temporal id of at least 1
// make the second byte 1 to 7, which an H.264 slice, picture parameter set or
// sequence parameter set never starts with.
bool IsH265Header(const std::uint8_t* nal, const std::uint8_t* end) {
    // The header needs two bytes inside the payload, and its top bit must be 0.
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
    const std::vector<const std::uint8_t*> nals = NalStarts(data, length);
    if (nals.empty()) return {};
    bool allH265 = true;
    bool allH264 = true;
    for (const std::uint8_t* nal : nals) {
        // One header that does not fit rules the codec out for the whole payload.
        allH265 = allH265 && IsH265Header(nal, end);
        allH264 = allH264 && IsH264Header(*nal);
    }
    ProbeResult result;
    // H.265 goes first because its test is narrower: the header 26 01 is type 19 here, yet 26
    // alone also passes as H.264 type 6.
    if (allH265) {
        result.codec = VideoCodec::H265;
        for (const std::uint8_t* nal : nals) {
            const int type = (nal[0] >> 1) & 0x3f;
            // Types 16 to 21 are the random access pictures in use, where decoding can start.
            result.keyFrame = result.keyFrame || (type >= 16 && type <= 21);
        }
    } else if (allH264) {
        result.codec = VideoCodec::H264;
        for (const std::uint8_t* nal : nals)
            result.keyFrame = result.keyFrame || (*nal & 0x1f) == 5;
    }
    return result;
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

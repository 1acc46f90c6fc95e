#include "PictureSizeProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

#include "FfmpegCodecIds.h"

namespace {

// Enough of a slice to hold its header.
constexpr int kSliceHeaderBytes = 256;

// The payload up to its first slice's header: the parameter sets are before
// it, and the parser copies whatever it is given.
int HeaderLength(VideoCodec codec, const std::uint8_t* data, int length) {
    for (int i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const int type = codec == VideoCodec::H264 ? data[i + 3] & 0x1f : (data[i + 3] >> 1) & 0x3f;
        const bool slice = codec == VideoCodec::H264 ? type >= 1 && type <= 5 : type < 32;
        if (slice) return std::min(length, i + 3 + kSliceHeaderBytes);
    }
    return length;
}

}  // namespace

PictureSizeProbe::~PictureSizeProbe() { Close(); }

bool PictureSizeProbe::WithinLimits(int width, int height) {
    return width <= kMaxSide && height <= kMaxSide && std::int64_t{width} * height <= kMaxPixels;
}

void PictureSizeProbe::Close() {
    m_parser.reset();
    m_context.reset();
    m_codec = VideoCodec::Unknown;
    m_width = m_height = 0;
}

bool PictureSizeProbe::Open(VideoCodec codec) {
    Close();
    m_codec = codec;
    if (codec != VideoCodec::H264 && codec != VideoCodec::H265) return false;
    m_parser.reset(av_parser_init(CodecIdOf(codec)));
    // The parser notes what it finds in a context of its own, never the decoder's.
    m_context.reset(avcodec_alloc_context3(nullptr));
    if (m_parser == nullptr || m_context == nullptr) {
        Close();
        m_codec = codec;
        return false;
    }
    // Every payload is one whole picture.
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    return true;
}

bool PictureSizeProbe::Accept(VideoCodec codec, const std::uint8_t* data, int length) {
    if (codec != m_codec && !Open(codec)) return true;
    if (m_parser == nullptr) return true;
    std::uint8_t* out = nullptr;
    int outLength = 0;
    av_parser_parse2(m_parser.get(), m_context.get(), &out, &outLength, data,
                     HeaderLength(m_codec, data, length), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    const int width = m_parser->coded_width > 0 ? m_parser->coded_width : m_parser->width;
    const int height = m_parser->coded_height > 0 ? m_parser->coded_height : m_parser->height;
    if (width > 0 && height > 0) {
        m_width = width;
        m_height = height;
    }
    return WithinLimits(m_width, m_height);
}

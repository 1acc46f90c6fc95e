// The picture size that a video payload's parameter sets declare, read by
// FFmpeg's parser before the decoder sees the payload, so that a payload
// declaring an enormous picture is refused before any memory is set aside
// for it. The parser keeps the parameter sets it has seen: a payload without
// its own has the size of the last ones.
#ifndef LOCALPLAYER_DECODER_PICTURE_SIZE_PROBE_H
#define LOCALPLAYER_DECODER_PICTURE_SIZE_PROBE_H

#include "CodecProbe.h"
#include "FfmpegHandles.h"

#include <cstdint>

class PictureSizeProbe {
public:
    // Each side at most this many pixels, and at most kMaxPixels in all (8K).
    static constexpr int kMaxSide = 8192;
    static constexpr std::int64_t kMaxPixels = std::int64_t{8192} * 4320;

    static bool WithinLimits(int width, int height);

    PictureSizeProbe() = default;
    ~PictureSizeProbe();
    PictureSizeProbe(const PictureSizeProbe&) = delete;
    PictureSizeProbe& operator=(const PictureSizeProbe&) = delete;

    // Reads the payload; false when the size it declares is beyond the limits.
    // Payloads of codecs without a parser here (Motion JPEG) pass: FFmpeg's
    // decoder checks their size before allocating.
    bool Accept(VideoCodec codec, const std::uint8_t* data, int length);
    // The size last declared, 0 x 0 before any.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    bool Open(VideoCodec codec);
    void Close();

    VideoCodec m_codec = VideoCodec::Unknown;
    localplayer::ParserPtr m_parser;
    localplayer::CodecPtr m_context;
    int m_width = 0;
    int m_height = 0;
};

#endif

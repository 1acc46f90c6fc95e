// FFmpeg's own decoding of a run of payloads, as the reference that what the
// decoder library shows and captures is compared with: a plain decoder of
// the codec with FFmpeg's defaults, converted to RGB with swscale.
#ifndef TESTS_SUPPORT_PICTURE_REFERENCE_H
#define TESTS_SUPPORT_PICTURE_REFERENCE_H

#include "FfmpegHandles.h"
#include "RgbImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class PictureReference {
public:
    // codecName as FFmpeg names its decoders: "h264", "hevc", "mjpeg".
    explicit PictureReference(const std::string& codecName);
    ~PictureReference();
    PictureReference(const PictureReference&) = delete;
    PictureReference& operator=(const PictureReference&) = delete;

    // Decodes one payload; false when it gave no picture.
    bool Decode(const std::vector<std::uint8_t>& payload);
    // The last picture at its own size.
    RgbImage Picture() const;
    // The rectangle [left, right) x [top, bottom) of the last picture scaled
    // to width x height, area-averaged, as a window shows it.
    RgbImage Scaled(int left, int top, int right, int bottom, int width, int height) const;

private:
    localplayer::CodecPtr m_context;
    localplayer::FramePtr m_frame;
    localplayer::FramePtr m_last;
};

// A BMP file read back with FFmpeg's BMP decoder; an empty image when it is
// not one.
RgbImage LoadBitmap(const std::string& path);

}  // namespace test_support

#endif

// The video payloads of the sample recordings: the moving test picture
// encoded with FFmpeg's encoders, or, in a build without media libraries,
// made-up bytes of the sizes such frames have.
#ifndef TOOLS_MAKE_SAMPLES_SAMPLE_VIDEO_H
#define TOOLS_MAKE_SAMPLES_SAMPLE_VIDEO_H

#include <cstdint>
#include <vector>

namespace samples {

enum class SampleCodec { H264, H265 };

struct FrameTime {
    std::int32_t second;  // Unix time
    std::uint16_t ms;
};

struct VideoPayload {
    std::vector<std::uint8_t> data;
    bool keyFrame;
};

struct PictureFormat {
    int width;
    int height;
    int framesPerSecond;
};

// One payload per frame time, section after section; each section starts
// with a key frame, as a camera's stream does when recording resumes.
std::vector<VideoPayload> SampleVideo(SampleCodec codec, const PictureFormat& format,
                                      const std::vector<std::vector<FrameTime>>& sections);

}  // namespace samples

#endif

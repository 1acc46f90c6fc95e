// What the native build hands the tests of the Windows build under Wine: a
// recording of the moving test picture in each codec, its payloads, FFmpeg's
// own pictures of every frame (PPM), and the windows the decoder library is
// to show, as whole pictures with their bars. The native build writes them
// with FFmpeg's reference decoding before the Wine run (wine_references), so
// that the Windows tests need no FFmpeg of their own.
#ifndef TESTS_DECODER_WINE_REFERENCE_FILES_H
#define TESTS_DECODER_WINE_REFERENCE_FILES_H

#include <array>
#include <cstdint>
#include <string>

namespace wine_reference {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 180;
inline constexpr int kFramesPerSecond = 25;
inline constexpr int kFrames = 75;
// Frames 0..49 in the first section, 50..74 after a gap of a minute.
inline constexpr int kFirstAfterGap = 50;
inline constexpr std::int64_t kGapMs = 60000;
inline constexpr std::int64_t kStartMs = 1700000000000;

inline std::int64_t FrameTimeMs(int index) {
    return kStartMs + std::int64_t{index} * 1000 / kFramesPerSecond +
           (index >= kFirstAfterGap ? kGapMs : 0);
}

inline constexpr std::array<const char*, 3> kCodecs = {"h264", "hevc", "mjpeg"};

// <codec>.qrd: the recording; <codec>.frames: its payloads, each after its
// length (4 bytes, little-endian); <codec>-<index>.ppm: FFmpeg's picture.
inline std::string RecordingName(const std::string& codec) { return codec + ".qrd"; }
inline std::string PayloadsName(const std::string& codec) { return codec + ".frames"; }
inline std::string PictureName(const std::string& codec, int index) {
    return codec + "-" + std::to_string(index) + ".ppm";
}

// Seek (seconds from the first frame; negative: none), then single frames,
// and the frame that is then shown.
struct Step {
    const char* what;
    int seekSeconds;
    int frames;
    int shown;
};
inline constexpr std::array<Step, 5> kSteps = {{
    {"the first frame", 0, 1, 0},
    {"a key frame", 1, 1, 25},
    {"a frame reached by single frames", -1, 7, 32},
    {"the first frame after the gap", 62, 1, kFirstAfterGap},
    {"the last frame", 62, kFrames - kFirstAfterGap, kFrames - 1},
}};

// A window of the H.264 recording: frames 0..frame sent, the zoom rectangle
// (all zero: the whole picture), and the window's size; resized windows
// start at 400 x 300 and take their size before the last frame.
struct WindowCase {
    const char* name;
    int frame;
    int zoomLeft, zoomTop, zoomRight, zoomBottom;
    int width, height;
    bool resized;
};
inline constexpr std::array<WindowCase, 4> kWindows = {{
    {"bars-above-and-below", 3, 0, 0, 0, 0, 400, 300, false},
    {"zoomed", 4, 80, 45, 240, 135, 400, 300, false},
    {"bars-left-and-right", 5, 100, 0, 160, 180, 400, 300, false},
    {"resized", 6, 0, 0, 0, 0, 300, 400, true},
}};
inline std::string WindowName(const WindowCase& c) {
    return std::string("window-") + c.name + ".ppm";
}

}  // namespace wine_reference

#endif

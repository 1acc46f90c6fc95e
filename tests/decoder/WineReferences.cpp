// Writes the files that the Windows build's tests compare with under Wine
// (see WineReferenceFiles.h) into the folder given.
#include "PictureReference.h"
#include "RecordingWriter.h"
#include "TestPictureEncoder.h"
#include "WineReferenceFiles.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

namespace {

using namespace wine_reference;
using test_support::PictureReference;
using test_support::RgbImage;

// Every name but "h264" and "hevc" becomes MJPEG, which fits the three entries of kCodecs. A codec
// added there needs its own branch here, or it would be encoded as MJPEG without an error.
VideoCodec CodecOf(const std::string& name) {
    return name == "h264"   ? VideoCodec::H264
           : name == "hevc" ? VideoCodec::H265
                            : VideoCodec::MJPEG;
}

// One encoder takes the frames in order, so a picture's place in the result is its frame index.
// Recording and WriteCodec rely on that.
std::vector<fixtures::EncodedPicture> Encode(const std::string& codec) {
    fixtures::TestPictureEncoder encoder(CodecOf(codec), kWidth, kHeight, kFramesPerSecond);
    std::vector<fixtures::EncodedPicture> pictures;
    for (int i = 0; i < kFrames; ++i) pictures.push_back(encoder.Encode(FrameTimeMs(i)));
    return pictures;
}

// Sections are in whole seconds. Frames 0..49 span 0 to 1960 ms, so the first section ends at
// first + 2. Frames 50..74 all fall in second 62 from the start, so last equals afterGap, and the
// + 1 keeps the second section from having no length.
fixtures::Bytes Recording(const std::vector<fixtures::EncodedPicture>& pictures) {
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{0, 1};
    const auto first = static_cast<std::int32_t>(FrameTimeMs(0) / 1000);
    const auto afterGap = static_cast<std::int32_t>(FrameTimeMs(kFirstAfterGap) / 1000);
    const auto last = static_cast<std::int32_t>(FrameTimeMs(kFrames - 1) / 1000);
    recording.sections = {{first, first + 2, 0, 0}, {afterGap, last + 1, 0, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    for (int i = 0; i < kFrames; ++i) {
        fixtures::FrameRecord frame;
        // Frame 30 is 1200 ms after the start: one second more in timeSec and 200 in timeMs.
        frame.timeSec = static_cast<std::int32_t>(FrameTimeMs(i) / 1000);
        frame.timeMs = static_cast<std::uint16_t>(FrameTimeMs(i) % 1000);
        frame.video = pictures[static_cast<std::size_t>(i)].data;
        frame.keyFrame = pictures[static_cast<std::size_t>(i)].keyFrame ? 1 : 0;
        recording.frames.push_back(frame);
    }
    return fixtures::BuildChunked(recording);
}

fixtures::Bytes Payloads(const std::vector<fixtures::EncodedPicture>& pictures) {
    fixtures::Bytes out;
    for (const fixtures::EncodedPicture& picture : pictures) {
        out.U32(static_cast<std::uint32_t>(picture.data.size())).Raw(picture.data);
    }
    return out;
}

// The window as it is to look: the rectangle scaled to the largest size of
// its shape that fits, centred, black around it.
RgbImage ExpectedWindow(const PictureReference& reference, const WindowCase& c) {
    // A right edge of 0 alone selects the whole picture, so a zoom rectangle must have zoomRight
    // above 0.
    const bool whole = c.zoomRight == 0;
    const int left = whole ? 0 : c.zoomLeft, top = whole ? 0 : c.zoomTop;
    const int right = whole ? kWidth : c.zoomRight, bottom = whole ? kHeight : c.zoomBottom;
    const double shape = static_cast<double>(right - left) / (bottom - top);
    int w = c.width;
    // The full width is tried first. The whole picture in 400 x 300 gives a height of 225, which
    // fits. The 60 x 180 rectangle would need 1200, so the height becomes 300 and the width 100.
    int h = static_cast<int>(c.width / shape + 0.5);
    if (h > c.height) {
        h = c.height;
        w = static_cast<int>(c.height * shape + 0.5);
    }
    // Integer division puts an odd spare row below the picture: 75 spare rows become 37 above and
    // 38 below.
    const int x = (c.width - w) / 2, y = (c.height - h) / 2;
    const RgbImage picture = reference.Scaled(left, top, right, bottom, w, h);
    RgbImage window(c.width, c.height);
    for (int row = 0; row < h; ++row) {
        // A pixel takes three bytes, hence the factor on the width and on the left margin.
        std::copy(picture.Row(row), picture.Row(row) + std::ptrdiff_t{w} * 3,
                  window.Row(y + row) + std::ptrdiff_t{x} * 3);
    }
    return window;
}

// The pictures are encoded once, so the recording, the payload file and the reference pictures all
// come from the same bytes.
void WriteCodec(const std::filesystem::path& dir, const std::string& codec) {
    const std::vector<fixtures::EncodedPicture> pictures = Encode(codec);
    fixtures::WriteFile(dir / RecordingName(codec), Recording(pictures));
    fixtures::WriteFile(dir / PayloadsName(codec), Payloads(pictures));
    PictureReference reference(codec);
    std::size_t window = 0;
    for (int i = 0; i < kFrames; ++i) {
        if (!reference.Decode(pictures[static_cast<std::size_t>(i)].data)) {
            throw std::runtime_error(codec + ": no picture of frame " + std::to_string(i));
        }
        if (!reference.Picture().SavePpm((dir / PictureName(codec, i)).string())) {
            throw std::runtime_error("cannot write into " + dir.string());
        }
        // The index only moves forward, so kWindows must be sorted by frame: an entry out of order
        // would hold up itself and all after it. Windows are drawn here, while the reference still
        // holds the picture of frame i.
        for (; codec == "h264" && window < kWindows.size() && kWindows[window].frame == i;
             ++window) {
            ExpectedWindow(reference, kWindows[window])
                .SavePpm((dir / WindowName(kWindows[window])).string());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wine_references DIR\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    try {
        std::filesystem::create_directories(argv[1]);
        for (const char* codec : kCodecs) WriteCodec(argv[1], codec);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wine_references: %s\n", e.what());
        return 1;
    }
    return 0;
}

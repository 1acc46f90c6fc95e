/*
 * Feeds the same encoded clip to the library under test and to an FFmpeg reference, so that their
 * pictures can be compared frame by frame. Clips are encoded once per codec and then shared by
 * later calls. The reference decodes from frame 0 on, while the library's picture comes back
 * through a bitmap file.
 */
#include "MediaTestSupport.h"

#include <map>
#include <system_error>

#include "FfmpegCodecIds.h"

namespace media_test {

const std::vector<EncodedPicture>& Clip(VideoCodec codec) {
    static std::map<VideoCodec, std::vector<EncodedPicture>> clips;
    std::vector<EncodedPicture>& clip = clips[codec];
    // A finished clip holds kClipFrames pictures, so an empty one has not been encoded yet.
    if (clip.empty()) {
        fixtures::TestPictureEncoder encoder(codec, kWidth, kHeight, kFramesPerSecond);
        for (int i = 0; i < kClipFrames; ++i) clip.push_back(encoder.Encode(FrameTimeMs(i)));
    }
    return clip;
}

std::vector<test_support::RgbImage> ReferencePictures(VideoCodec codec, int count) {
    test_support::PictureReference reference(avcodec_get_name(CodecIdOf(codec)));
    std::vector<test_support::RgbImage> pictures;
    for (int i = 0; i < count; ++i) {
        reference.Decode(Clip(codec)[static_cast<std::size_t>(i)].data);
        pictures.push_back(reference.Picture());
    }
    return pictures;
}

int SendVideo(int handle, const std::vector<std::uint8_t>& payload, int index) {
    const std::int64_t ms = FrameTimeMs(index);
    return ZELO_SendVideoFrame(handle, payload.data(), static_cast<int>(payload.size()), 0, 0, 0,
                               static_cast<int>(ms / 1000), static_cast<int>(ms % 1000), 0);
}

test_support::RgbImage Snapshot(int handle, const std::filesystem::path& path) {
    std::error_code ignored;
    // Removed first, so that an older snapshot cannot be read as the new one; a file that does not
    // exist is no error here.
    std::filesystem::remove(path, ignored);
    if (ZELO_CaptureBitmap(handle, path.string().c_str()) != 1) return {};
    return test_support::LoadBitmap(path.string());
}

}  // namespace media_test

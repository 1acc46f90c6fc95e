// The decoding decoder library without a window: every picture it keeps is
// FFmpeg's own picture of the frame just sent, it starts at a key frame, and
// damaged or foreign payloads are dropped without ending playback. Each case
// runs frame by frame (a jump before every frame, as single steps make it)
// and flat out (unpaced, where decoding runs on frame threads).
#include "MediaTestSupport.h"
#include "RecordingWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace media_test {
namespace {

using test_support::RgbImage;

enum class Delivery { FrameByFrame, FlatOut };

class DecodingTest : public ::testing::TestWithParam<std::tuple<VideoCodec, Delivery>> {
protected:
    static VideoCodec Codec() { return std::get<0>(GetParam()); }

    void SetUp() override {
        m_handle = ZELO_CreateInstance(1, 0);
        ASSERT_NE(m_handle, 0);
        ASSERT_EQ(ZELO_SetSpeed(m_handle, kSpeedUnpaced), 1);
    }
    void TearDown() override { ZELO_ReleaseInstance(m_handle); }

    void SendClip(int first, int last) {
        for (int i = first; i <= last; ++i) {
            if (std::get<1>(GetParam()) == Delivery::FrameByFrame) {
                ASSERT_EQ(ZELO_NotifySeek(m_handle, 0, 0), 1);
            }
            ASSERT_EQ(SendVideo(m_handle, Clip(Codec())[static_cast<std::size_t>(i)].data, i), 1);
        }
    }
    RgbImage Snap() { return Snapshot(m_handle, m_dir.Path("snap.bmp")); }

    fixtures::TempDir m_dir;
    int m_handle = 0;
};

INSTANTIATE_TEST_SUITE_P(
    Codecs, DecodingTest,
    ::testing::Combine(::testing::Values(VideoCodec::H264, VideoCodec::H265, VideoCodec::MJPEG),
                       ::testing::Values(Delivery::FrameByFrame, Delivery::FlatOut)),
    [](const auto& p) {
        return std::string(CodecName(std::get<0>(p.param))) +
               (std::get<1>(p.param) == Delivery::FlatOut ? "FlatOut" : "FrameByFrame");
    });

// Identical to FFmpeg's picture of the same frame, never one behind.
TEST_P(DecodingTest, EachSnapshotIsThePictureOfTheFrameJustSent) {
    const std::vector<RgbImage> reference = ReferencePictures(Codec(), kClipFrames);
    for (int i = 0; i < kClipFrames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        SendClip(i, i);
        const RgbImage snap = Snap();
        ASSERT_EQ(snap.Width(), kWidth);
        ASSERT_EQ(snap.Height(), kHeight);
        EXPECT_GE(snap.Psnr(reference[static_cast<std::size_t>(i)]), kSamePicture);
        if (i > 0) {
            EXPECT_LT(snap.Psnr(reference[static_cast<std::size_t>(i - 1)]), kSamePicture);
        }
    }
}

TEST_P(DecodingTest, DecodingStartsAtTheFirstKeyFrame) {
    if (Codec() == VideoCodec::MJPEG) GTEST_SKIP() << "every Motion JPEG frame is a key frame";
    SendClip(5, 24);
    EXPECT_EQ(ZELO_CaptureBitmap(m_handle, m_dir.Path("snap.bmp").string().c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path("snap.bmp")));
    SendClip(25, 27);
    EXPECT_GE(Snap().Psnr(ReferencePictures(Codec(), 28)[27]), kSamePicture);
}

struct BadPayload {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // False where the decoder cannot tell the damage and may show a broken picture.
    bool recognised = true;
};

// Payloads that must not decode; each is accepted and dropped.
std::vector<BadPayload> BadPayloads(VideoCodec codec) {
    const std::vector<std::uint8_t>& key = Clip(codec)[25].data;
    const VideoCodec other = codec == VideoCodec::H264 ? VideoCodec::H265 : VideoCodec::H264;
    std::vector<std::uint8_t> startCodeGarbage = {0, 0, 0, 1};
    for (std::uint8_t b : fixtures::Payload(400, 7)) startCodeGarbage.push_back(b);
    std::vector<std::uint8_t> jpegGarbage = {0xff, 0xd8, 0xff};
    for (std::uint8_t b : fixtures::Payload(400, 9)) jpegGarbage.push_back(b);
    std::vector<std::uint8_t> scrambledKey = key;
    for (std::size_t i = 40; i < scrambledKey.size(); i += 7) scrambledKey[i] ^= 0x5a;
    return {
        {"random bytes", fixtures::Payload(1000, 3)},
        {"a start code and garbage", startCodeGarbage},
        {"a JPEG marker and garbage", jpegGarbage},
        {"a key frame cut short", std::vector<std::uint8_t>(key.begin(), key.begin() + 30)},
        {"a scrambled key frame", scrambledKey, false},
        {"another codec's non-key frame", Clip(other)[3].data},
        {"one byte", {0}},
        {"start codes only", {0, 0, 1, 0, 0, 1, 0, 0, 0, 1}},
    };
}

TEST_P(DecodingTest, DamagedAndForeignPayloadsAreDroppedUntilTheNextKeyFrame) {
    const std::vector<RgbImage> reference = ReferencePictures(Codec(), 30);
    // Motion JPEG has only key frames: the next frame shows again.
    const int shownAfter = Codec() == VideoCodec::MJPEG ? 24 : 9;
    for (const BadPayload& bad : BadPayloads(Codec())) {
        SCOPED_TRACE(bad.name);
        SendClip(0, 9);
        EXPECT_EQ(SendVideo(m_handle, bad.bytes, 10), 1);
        SendClip(11, 24);
        if (bad.recognised) {
            EXPECT_GE(Snap().Psnr(reference[shownAfter]), kSamePicture);
        }
        SendClip(25, 26);
        EXPECT_GE(Snap().Psnr(reference[26]), kSamePicture);
    }
}

TEST_P(DecodingTest, AKeyFrameOfAnotherCodecSwitchesToIt) {
    const VideoCodec other = Codec() == VideoCodec::H264 ? VideoCodec::H265 : VideoCodec::H264;
    SendClip(0, 3);
    ASSERT_EQ(SendVideo(m_handle, Clip(other)[0].data, 4), 1);
    EXPECT_GE(Snap().Psnr(ReferencePictures(other, 1)[0]), kSamePicture);
}

}  // namespace
}  // namespace media_test

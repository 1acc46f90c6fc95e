// The Windows DLLs' pictures under Wine: after Seek and PlayOneFrame the
// snapshot is FFmpeg's own picture of the frame reached (decoded natively
// before the Wine run), for each codec; damaged payloads are dropped until
// the next key frame and never end the program.
// Before <windows.h>, whose LoadBitmap macro would rename its reader.
#include "PictureReference.h"

#include "ReferenceFolder.h"
#include "ReferencePlayerTest.h"
#include "ZeloDecoder.h"

#include <gtest/gtest.h>

// user32's LoadBitmapA is not meant here.
#undef LoadBitmap

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace wine_reference;
using test_support::RgbImage;

// The same decoded picture converted to RGB by two paths of swscale differs
// in rounding only; neighbouring frames of the moving picture differ far more.
constexpr double kSamePicture = 45;
constexpr int kSpeedUnpaced = 100;

std::string SnapshotPath(const std::string& name) { return PathOf("snapshot-" + name + ".bmp"); }

class PictureTest : public ReferencePlayerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { Open(GetParam()); }
    RgbImage Snap() {
        const std::string path = SnapshotPath(GetParam());
        std::remove(path.c_str());
        std::string writable = path;
        if (m_player.CaptureBitmap(writable.data()) != 0) return {};
        return test_support::LoadBitmap(path);
    }
};

INSTANTIATE_TEST_SUITE_P(Codecs, PictureTest, ::testing::ValuesIn(kCodecs),
                         [](const auto& codec) { return std::string(codec.param); });

TEST_P(PictureTest, SeekAndSingleFramesShowTheFramesReached) {
    for (const wine_reference::Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        if (step.seekSeconds >= 0) {
            ASSERT_TRUE(m_player.Seek(step.seekSeconds));
        }
        for (int i = 0; i < step.frames; ++i) PlayOneFrame();
        const RgbImage snap = Snap();
        ASSERT_EQ(snap.Width(), kWidth);
        ASSERT_EQ(snap.Height(), kHeight);
        const RgbImage reference = LoadPicture(PictureName(GetParam(), step.shown));
        ASSERT_EQ(reference.Width(), kWidth) << "no reference picture";
        EXPECT_GE(snap.Psnr(reference), kSamePicture);
        EXPECT_LT(snap.Psnr(LoadPicture(PictureName(GetParam(), step.shown - 1))), kSamePicture)
            << "one frame behind";
    }
}

// Damaged payloads straight into the decoder library: each is taken and
// dropped, and the next key frame shows again.
TEST_P(PictureTest, DamagedPayloadsAreDroppedUntilTheNextKeyFrame) {
    const std::vector<std::vector<std::uint8_t>> payloads = LoadPayloads(GetParam());
    ASSERT_EQ(payloads.size(), static_cast<std::size_t>(kFrames));
    std::vector<std::uint8_t> scrambled = payloads[25];
    for (std::size_t i = 40; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5a;
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {0, 0, 0, 1, 0x65, 0xff, 0x12, 0x34, 0x00, 0x99},
        {0xff, 0xd8, 0xff, 0x00, 0x13},
        std::vector<std::uint8_t>(payloads[25].begin(), payloads[25].begin() + 30),
        scrambled,
        {0},
    };
    const int handle = ZELO_CreateInstance(1, 0);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(ZELO_SetSpeed(handle, kSpeedUnpaced), 1);
    auto send = [&](const std::vector<std::uint8_t>& payload, int index) {
        const std::int64_t ms = FrameTimeMs(index);
        ASSERT_EQ(ZELO_NotifySeek(handle, 0, 0), 1);
        ASSERT_EQ(
            ZELO_SendVideoFrame(handle, payload.data(), static_cast<int>(payload.size()), 0, 0, 0,
                                static_cast<int>(ms / 1000), static_cast<int>(ms % 1000), 0),
            1);
    };
    const std::string path = SnapshotPath(std::string(GetParam()) + "-damaged");
    for (std::size_t d = 0; d < damaged.size(); ++d) {
        SCOPED_TRACE("damaged payload " + std::to_string(d));
        for (int i = 0; i < 10; ++i) send(payloads[static_cast<std::size_t>(i)], i);
        send(damaged[d], 10);
        for (int i = 25; i <= 26; ++i) send(payloads[static_cast<std::size_t>(i)], i);
        std::remove(path.c_str());
        ASSERT_EQ(ZELO_CaptureBitmap(handle, path.c_str()), 1);
        EXPECT_GE(test_support::LoadBitmap(path).Psnr(LoadPicture(PictureName(GetParam(), 26))),
                  kSamePicture);
    }
    EXPECT_EQ(ZELO_ReleaseInstance(handle), 1);
}

}  // namespace

// Pictures that declare an enormous size: a key frame whose SPS says
// 16000x16000 over the slices of a small picture, in the middle of a sound
// stream. The decoder library drops such frames as damaged until the next
// key frame of a sound size, sets no memory aside for them, and a player
// playing them flat out stops at once. A program of its own, so that its peak
// memory is this stream's alone.
#include "LocalPlayerInterface.h"
#include "MediaTestSupport.h"
#include "PlayerProgress.h"
#include "RecordingWriter.h"
#include "SpsResizer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>

namespace media_test {
namespace {

using namespace std::chrono_literals;

// 1000 x 1000 macroblocks: 16000 x 16000 pixels, 384 MB a picture.
constexpr int kEnormousMbs = 1000;
// Far above what a stream of 320x180 pictures needs, far below one
// enormous picture.
constexpr long kMaxGrowthKb = 150 * 1024;

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The clip's frame, its key frames from firstEnormous on (before `until`)
// declaring the enormous size.
std::vector<std::uint8_t> FrameOf(int index, int firstEnormous, int until) {
    const EncodedPicture& picture = Clip(VideoCodec::H264)[static_cast<std::size_t>(index)];
    if (picture.keyFrame && index >= firstEnormous && index < until) {
        return SpsResizer::Resize(picture.data, kEnormousMbs, kEnormousMbs);
    }
    return picture.data;
}

class PictureLimitTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        m_handle = ZELO_CreateInstance(0, 1);
        ASSERT_GT(m_handle, 0);
        if (GetParam()) {
            ASSERT_EQ(ZELO_SetSpeed(m_handle, kSpeedUnpaced), 1);
        }
    }
    void TearDown() override { ZELO_ReleaseInstance(m_handle); }

    fixtures::TempDir m_dir;
    int m_handle = 0;
};

TEST_P(PictureLimitTest, AnEnormousPictureIsDroppedUntilTheNextKeyFrameOfASoundSize) {
    const std::vector<test_support::RgbImage> reference = ReferencePictures(VideoCodec::H264, 52);
    for (int i = 0; i < 25; ++i) ASSERT_EQ(SendVideo(m_handle, FrameOf(i, 25, 50), i), 1);
    const long before = PeakKb();
    // The enormous key frame and the frames that follow it: all accepted.
    for (int i = 25; i < 50; ++i) ASSERT_EQ(SendVideo(m_handle, FrameOf(i, 25, 50), i), 1);
    EXPECT_LT(PeakKb() - before, kMaxGrowthKb);
    EXPECT_GE(Snapshot(m_handle, m_dir.Path("dropped.bmp")).Psnr(reference[24]), kSamePicture);
    for (int i = 50; i < 52; ++i) ASSERT_EQ(SendVideo(m_handle, FrameOf(i, 25, 50), i), 1);
    EXPECT_GE(Snapshot(m_handle, m_dir.Path("again.bmp")).Psnr(reference[51]), kSamePicture);
    EXPECT_LT(PeakKb() - before, kMaxGrowthKb);
}

INSTANTIATE_TEST_SUITE_P(Modes, PictureLimitTest, ::testing::Bool(),
                         [](const auto& mode) { return mode.param ? "FlatOut" : "FrameByFrame"; });

// Minutes of frames after the first second, every key frame enormous.
std::string WriteEnormousRecording(const fixtures::TempDir& dir) {
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{0, 1};
    const auto startSec = static_cast<std::int32_t>(kClipStartMs / 1000);
    recording.sections = {{startSec, startSec + 600, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    for (int n = 0; n < 100 * kClipFrames; ++n) {
        const int index = n < 25 ? n : 25 + (n - 25) % (kClipFrames - 25);
        fixtures::FrameRecord frame;
        const std::int64_t ms = FrameTimeMs(n);
        frame.timeSec = static_cast<std::int32_t>(ms / 1000);
        frame.timeMs = static_cast<std::uint16_t>(ms % 1000);
        frame.video = FrameOf(index, 25, kClipFrames);
        frame.keyFrame = Clip(VideoCodec::H264)[static_cast<std::size_t>(index)].keyFrame ? 1 : 0;
        recording.frames.push_back(frame);
    }
    return dir.Write("enormous.qrd", fixtures::BuildChunked(recording));
}

TEST(PictureLimitPlayerTest, StopsAtOnceInAStreamOfEnormousPictures) {
    fixtures::TempDir dir;
    LocalPlayerInterface player;
    ASSERT_EQ(player.Open(WriteEnormousRecording(dir).c_str()), 0);
    PlayerProgress progress;
    player.SetProcessCallBack(&PlayerProgress::OnProcess, &progress);
    ASSERT_TRUE(player.InitModel(true, true));
    ASSERT_EQ(player.SetSpeed(kSpeedUnpaced), 0);
    const long before = PeakKb();
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(progress.WaitFor(200));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(player.Stop(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // Generous: the decision is 100 ms, a frame of 16000x16000 took seconds.
    EXPECT_LT(took, 1s);
    EXPECT_LT(PeakKb() - before, kMaxGrowthKb);
}

}  // namespace
}  // namespace media_test

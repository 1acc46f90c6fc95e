// The picture in a real X11 window under a private X server, through the
// player as a host drives it: what the window shows is read back and compared
// with FFmpeg's own decoding of the same frame, scaled as shown.
#include "LocalPlayerInterface.h"
#include "MediaTestSupport.h"
#include "PlayerProgress.h"
#include "RecordingWriter.h"
#include "TestWindow.h"
#include "WaitUntil.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace media_test {
namespace {

using namespace std::chrono_literals;
using test_support::RgbImage;
using test_support::TestWindow;

#if defined(WINDOW_TEST_16_BIT)
// 5 and 6 bits a channel, dithered, cost the picture some 10 dB (34 dB
// where 24 bits give 44); neighbouring frames stay below 25 dB.
constexpr double kShownAlike = 30;
#else
constexpr double kShownAlike = kSameScaledPicture;
#endif

HWND AsHwnd(unsigned long id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

// The H.264 clip as one chunked recording of one section.
std::string WriteRecording(const fixtures::TempDir& dir) {
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{0, 1};
    const auto startSec = static_cast<std::int32_t>(kClipStartMs / 1000);
    recording.sections = {{startSec, startSec + 10, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    for (int i = 0; i < kClipFrames; ++i) {
        const EncodedPicture& picture = Clip(VideoCodec::H264)[static_cast<std::size_t>(i)];
        fixtures::FrameRecord frame;
        frame.timeSec = static_cast<std::int32_t>(FrameTimeMs(i) / 1000);
        frame.timeMs = static_cast<std::uint16_t>(FrameTimeMs(i) % 1000);
        frame.video = picture.data;
        frame.keyFrame = picture.keyFrame ? 1 : 0;
        recording.frames.push_back(frame);
    }
    return dir.Write("clip.qrd", fixtures::BuildChunked(recording));
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#if defined(WINDOW_TEST_WITHOUT_SHM)
        // A server without shared memory, as a remote display is: plain XPutImage.
        test_support::XvfbServer::Shared({"-extension", "MIT-SHM"});
#elif defined(WINDOW_TEST_16_BIT)
        // 16-bit pixels, as remote X and VNC sessions have them.
        test_support::XvfbServer::Shared({"-screen", "0", "640x480x16"});
#else
        test_support::XvfbServer::Shared();
#endif
    }

    void SetUp() override {
        m_window = std::make_unique<TestWindow>(400, 300);
        ASSERT_EQ(m_player.Open(WriteRecording(m_dir).c_str()), 0);
        m_player.SetProcessCallBack(&PlayerProgress::OnProcess, &m_progress);
        ASSERT_TRUE(m_player.InitModel(true, true));
        ASSERT_TRUE(m_player.SetWindowHwnd(AsHwnd(m_window->Id())));
    }

    // Plays one frame and waits until the player reports it.
    void Step() {
        const int before = m_progress.Frames();
        ASSERT_EQ(m_player.PlayOneFrame(), 0);
        ASSERT_TRUE(m_progress.WaitFor(before + 1));
    }

    // The reference of frame index: FFmpeg's decoding from the clip's start.
    static test_support::PictureReference& ReferenceAt(int index) {
        static std::unique_ptr<test_support::PictureReference> decoder;
        static int decoded = -1;
        if (!decoder || index < decoded) {
            decoder = std::make_unique<test_support::PictureReference>("h264");
            decoded = -1;
        }
        while (decoded < index)
            decoder->Decode(Clip(VideoCodec::H264)[static_cast<std::size_t>(++decoded)].data);
        return *decoder;
    }

    // Where the rectangle goes in a window of that size: fitted, centred.
    static void Fit(int width, int height, int left, int top, int right, int bottom, int& x, int& y,
                    int& w, int& h) {
        const double shape = static_cast<double>(right - left) / (bottom - top);
        w = width;
        h = static_cast<int>(w / shape + 0.5);
        if (h > height) {
            h = height;
            w = static_cast<int>(h * shape + 0.5);
        }
        x = (width - w) / 2;
        y = (height - h) / 2;
    }

    // How close what the window shows is to the whole of frame index.
    double ShownPsnr(int index) {
        const RgbImage shown = m_window->Read();
        int x = 0, y = 0, w = 0, h = 0;
        Fit(shown.Width(), shown.Height(), 0, 0, kWidth, kHeight, x, y, w, h);
        return shown.Crop(x, y, x + w, y + h)
            .Psnr(ReferenceAt(index).Scaled(0, 0, kWidth, kHeight, w, h));
    }

    // The window shows rect of frame index fitted into it with black bars.
    void ExpectShown(int index, int left, int top, int right, int bottom, const std::string& name) {
        const RgbImage shown = m_window->Read();
        shown.SavePng(std::string(LOCALPLAYER_SCREENSHOT_DIR) + "/" + name + ".png");
        int x = 0, y = 0, w = 0, h = 0;
        Fit(shown.Width(), shown.Height(), left, top, right, bottom, x, y, w, h);
        const RgbImage picture = shown.Crop(x, y, x + w, y + h);
        EXPECT_GE(picture.Psnr(ReferenceAt(index).Scaled(left, top, right, bottom, w, h)),
                  kShownAlike)
            << name;
        if (index > 0) {
            EXPECT_LT(picture.Psnr(ReferenceAt(index - 1).Scaled(left, top, right, bottom, w, h)),
                      kShownAlike)
                << name << ": the frame before";
        }
        // The bars, where there are any, are black.
        const RgbImage black(shown.Width(), shown.Height());
        if (y > 0) {
            EXPECT_GE(shown.Crop(0, 0, shown.Width(), y).Psnr(black.Crop(0, 0, shown.Width(), y)),
                      99);
        }
        if (x > 0) {
            EXPECT_GE(shown.Crop(0, 0, x, shown.Height()).Psnr(black.Crop(0, 0, x, shown.Height())),
                      99);
        }
    }

    fixtures::TempDir m_dir;
    std::unique_ptr<TestWindow> m_window;
    PlayerProgress m_progress;
    LocalPlayerInterface m_player;
};

TEST_F(WindowTest, ShowsTheFrameJustPlayedScaledWithBars) {
    ASSERT_TRUE(m_player.Seek(0));
    Step();
    ExpectShown(0, 0, 0, kWidth, kHeight, "first-frame");
    ASSERT_TRUE(m_player.Seek(1));
    Step();
    ExpectShown(25, 0, 0, kWidth, kHeight, "key-frame");
    Step();
    Step();
    ExpectShown(27, 0, 0, kWidth, kHeight, "two-frames-after-key");
}

TEST_F(WindowTest, ShowsTheZoomRectangleAndKeepsItWhenARectangleIsRefused) {
    ASSERT_TRUE(m_player.Seek(1));
    Step();
    ASSERT_EQ(m_player.SetDigitalZoom(80, 45, 240, 135), 0);
    ExpectShown(25, 80, 45, 240, 135, "zoomed");
    EXPECT_NE(m_player.SetDigitalZoom(0, 0, kWidth + 1, kHeight), 0);
    Step();
    ExpectShown(26, 80, 45, 240, 135, "zoom-kept");
    ASSERT_EQ(m_player.SetDigitalZoom(0, 0, 0, 0), 0);
    ExpectShown(26, 0, 0, kWidth, kHeight, "zoom-reset");
}

// Flat out, pictures come out of the decoding threads a few frames late; a
// pause followed by a step, and the end, show the exact frame again.
TEST_F(WindowTest, AfterPlayingFlatOutAStepShowsTheNextFrame) {
    ASSERT_EQ(m_player.SetSpeed(kSpeedUnpaced), 0);
    ASSERT_EQ(m_player.Play(), 0);
    ASSERT_TRUE(m_progress.WaitFor(30));
    ASSERT_EQ(m_player.Pause(), 0);
    const int played = m_progress.Frames();
    ASSERT_LT(played, kClipFrames) << "the clip ended before the pause";
    // With a window the decoder runs at most 4 frame threads: the picture
    // shown is at most 3 frames behind the last one played.
    bool close = false;
    for (int index = played - 4; index < played; ++index) {
        close = close || ShownPsnr(index) >= kShownAlike;
    }
    EXPECT_TRUE(close) << "paused after " << played << " frames";
    Step();
    ExpectShown(played, 0, 0, kWidth, kHeight, "step-after-flat-out");
}

TEST_F(WindowTest, PlayingFlatOutToTheEndLeavesTheLastFrameShown) {
    m_player.SetProcessCallBack(&PlayerProgress::OnProcess, &m_progress);
    ASSERT_EQ(m_player.SetSpeed(kSpeedUnpaced), 0);
    ASSERT_EQ(m_player.Play(), 0);
    ASSERT_TRUE(m_progress.WaitForEnd());
    // The player reports the end, then lets the decoder instance go, which
    // catches the picture up first.
    test_support::WaitUntil([&] { return ShownPsnr(kClipFrames - 1) >= kShownAlike; });
    ExpectShown(kClipFrames - 1, 0, 0, kWidth, kHeight, "last-frame");
}

TEST_F(WindowTest, FollowsAResize) {
    ASSERT_TRUE(m_player.Seek(0));
    Step();
    m_window->Resize(200, 300);
    Step();
    ExpectShown(1, 0, 0, kWidth, kHeight, "resized-narrow");
    m_window->Resize(640, 200);
    Step();
    ExpectShown(2, 0, 0, kWidth, kHeight, "resized-wide");
}

// A host may close its window while the recording plays on.
TEST_F(WindowTest, AWindowClosedWhilePlayingIsLeftAloneAndDecodingGoesOn) {
    ASSERT_TRUE(m_player.Seek(0));
    Step();
    m_window.reset();
    Step();
    Step();
    std::string path = m_dir.Path("snap.bmp").string();
    ASSERT_EQ(m_player.CaptureBitmap(path.data()), 0);
    EXPECT_GE(test_support::LoadBitmap(path).Psnr(ReferenceAt(2).Picture()), kSamePicture);
}

TEST_F(WindowTest, AWindowThatDoesNotExistIsRefused) {
    LocalPlayerInterface other;
    ASSERT_EQ(other.Open(WriteRecording(m_dir).c_str()), 0);
    ASSERT_TRUE(other.InitModel(true, true));
    EXPECT_FALSE(other.SetWindowHwnd(AsHwnd(0x3fffff0)));
    // The instance still decodes: a snapshot after one frame.
    PlayerProgress progress;
    other.SetProcessCallBack(&PlayerProgress::OnProcess, &progress);
    ASSERT_EQ(other.PlayOneFrame(), 0);
    ASSERT_TRUE(progress.WaitFor(1));
    std::string path = m_dir.Path("snap.bmp").string();
    EXPECT_EQ(other.CaptureBitmap(path.data()), 0);
    EXPECT_EQ(test_support::LoadBitmap(path).Width(), kWidth);
}

TEST_F(WindowTest, WithoutADisplayAWindowIsRefused) {
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":32767", 1);
    LocalPlayerInterface other;
    ASSERT_EQ(other.Open(WriteRecording(m_dir).c_str()), 0);
    ASSERT_TRUE(other.InitModel(true, true));
    EXPECT_FALSE(other.SetWindowHwnd(AsHwnd(m_window->Id())));
    setenv("DISPLAY", display.c_str(), 1);
}

// Two recordings play flat out at once, each into its own window from its
// own worker thread; each window ends with its own last frame.
TEST_F(WindowTest, TwoPlayersDrawIntoTheirWindowsAtOnce) {
#if defined(WINDOW_TEST_16_BIT)
    // Beside the first window on the 640x480 screen.
    TestWindow secondWindow(240, 180, 400, 0);
#else
    TestWindow secondWindow(320, 240, 800, 0);
#endif
    LocalPlayerInterface second;
    PlayerProgress secondProgress;
    ASSERT_EQ(second.Open(WriteRecording(m_dir).c_str()), 0);
    second.SetProcessCallBack(&PlayerProgress::OnProcess, &secondProgress);
    ASSERT_TRUE(second.InitModel(true, true));
    ASSERT_TRUE(second.SetWindowHwnd(AsHwnd(secondWindow.Id())));
    m_player.SetProcessCallBack(&PlayerProgress::OnProcess, &m_progress);
    for (LocalPlayerInterface* player : {&m_player, &second}) {
        ASSERT_EQ(player->SetSpeed(kSpeedUnpaced), 0);
    }
    ASSERT_EQ(m_player.Play(), 0);
    ASSERT_EQ(second.Play(), 0);
    ASSERT_TRUE(m_progress.WaitForEnd());
    ASSERT_TRUE(secondProgress.WaitForEnd());
    EXPECT_EQ(m_progress.Frames(), kClipFrames);
    EXPECT_EQ(secondProgress.Frames(), kClipFrames);
    // The end report comes before the instance goes, which catches up the picture.
    const auto shownLast = [&](const TestWindow& window) {
        const RgbImage shown = window.Read();
        int x = 0, y = 0, w = 0, h = 0;
        Fit(shown.Width(), shown.Height(), 0, 0, kWidth, kHeight, x, y, w, h);
        return shown.Crop(x, y, x + w, y + h)
                   .Psnr(ReferenceAt(kClipFrames - 1).Scaled(0, 0, kWidth, kHeight, w, h)) >=
               kShownAlike;
    };
    test_support::WaitUntil([&] { return shownLast(*m_window) && shownLast(secondWindow); });
    EXPECT_TRUE(shownLast(*m_window));
    EXPECT_TRUE(shownLast(secondWindow));
}

}  // namespace
}  // namespace media_test

// The picture in a real Win32 window under Wine, through the player as a host
// drives it: the window is read back and compared with FFmpeg's picture of
// the frame, scaled with its aspect kept and black bars (made natively
// before the Wine run); a handle that is no window is refused, and a window
// destroyed while playing ends the drawing, not the program.
#include "ReferenceFolder.h"
#include "ReferencePlayerTest.h"
#include "Win32TestWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace wine_reference;
using test_support::RgbImage;

// The same picture scaled by two different paths of swscale (about 44 dB).
constexpr double kSameScaledPicture = 40;

class WindowTest : public ReferencePlayerTest {
protected:
    void SetUp() override { Open("h264"); }
};

TEST_F(WindowTest, ShowsThePictureScaledWithBarsZoomedAndResized) {
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        const RgbImage expected = LoadPicture(WindowName(c));
        ASSERT_EQ(expected.Width(), c.width) << "no reference window";
        Win32TestWindow window(c.resized ? 400 : c.width, c.resized ? 300 : c.height);
        ASSERT_TRUE(m_player.SetWindowHwnd(window.Handle()));
        ASSERT_EQ(m_player.SetDigitalZoom(c.zoomLeft, c.zoomTop, c.zoomRight, c.zoomBottom), 0);
        ASSERT_TRUE(m_player.Seek(0));
        for (int i = 0; i < c.frame; ++i) PlayOneFrame();
        if (c.resized) window.Resize(c.width, c.height);
        PlayOneFrame();
        const RgbImage shown = window.Capture();
        shown.SavePpm(PathOf(std::string("shown-") + c.name + ".ppm"));
        EXPECT_GE(shown.Psnr(expected), kSameScaledPicture);
    }
}

TEST_F(WindowTest, AHandleThatIsNoWindowIsRefused) {
    Win32TestWindow window(64, 48);
    const HWND gone = window.Handle();
    window.Destroy();
    int notAWindow = 0;
    EXPECT_FALSE(m_player.SetWindowHwnd(gone));
    EXPECT_FALSE(m_player.SetWindowHwnd(reinterpret_cast<HWND>(&notAWindow)));
}

TEST_F(WindowTest, AWindowDestroyedWhilePlayingEndsTheDrawingOnly) {
    auto window = std::make_unique<Win32TestWindow>(320, 180);
    ASSERT_TRUE(m_player.SetWindowHwnd(window->Handle()));
    ASSERT_EQ(m_player.Play(), 0);
    ASSERT_TRUE(m_progress.WaitFor(5));
    window.reset();
    const int before = m_progress.Frames();
    EXPECT_TRUE(m_progress.WaitFor(before + 5)) << "playback goes on";
    m_player.Stop();
}

}  // namespace

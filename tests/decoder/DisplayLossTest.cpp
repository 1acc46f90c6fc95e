// The X server dies under a window that a recording plays into: the host
// lives on, playback and snapshots go on, the host's own I/O error handler
// still hears of its own connection, and a window on another server is
// attached and drawn into afterwards. A program of its own, since it kills
// its servers.
#include "LocalPlayerInterface.h"
#include "MediaTestSupport.h"
#include "PlayerProgress.h"
#include "RecordingWriter.h"
#include "TestWindow.h"
#include "XvfbServer.h"

// Before Xlib, whose None and Bool macros clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace media_test {
namespace {

using namespace std::chrono_literals;

// What the host's own handlers heard.
std::mutex g_heardMutex;
std::set<Display*> g_heard;

int HostIoError(Display* display) {
    std::lock_guard<std::mutex> lock(g_heardMutex);
    g_heard.insert(display);
    return 0;
}

void HostIoExit(Display*, void*) {}

std::set<Display*> Heard() {
    std::lock_guard<std::mutex> lock(g_heardMutex);
    return g_heard;
}

// A minute of the H.264 clip over and over, at its pace.
std::string WriteRecording(const fixtures::TempDir& dir) {
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{0, 1};
    const auto startSec = static_cast<std::int32_t>(kClipStartMs / 1000);
    recording.sections = {{startSec, startSec + 60, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    for (int n = 0; n < 60 * kFramesPerSecond; ++n) {
        const EncodedPicture& picture =
            Clip(VideoCodec::H264)[static_cast<std::size_t>(n % kClipFrames)];
        fixtures::FrameRecord frame;
        frame.timeSec = static_cast<std::int32_t>(FrameTimeMs(n) / 1000);
        frame.timeMs = static_cast<std::uint16_t>(FrameTimeMs(n) % 1000);
        frame.video = picture.data;
        frame.keyFrame = picture.keyFrame ? 1 : 0;
        recording.frames.push_back(frame);
    }
    return dir.Write("clip.qrd", fixtures::BuildChunked(recording));
}

// A mapped window of the host's own connection to the server that dies.
Window MapWindow(Display* display) {
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 320, 180,
                                              0, 0, BlackPixel(display, screen));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event{};
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    XSync(display, False);
    return window;
}

HWND AsHwnd(unsigned long id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

TEST(DisplayLossTest, TheHostOutlivesItsXServerAndAttachesToAnotherOne) {
    // The host's handlers, in place before the library's.
    XSetIOErrorHandler(HostIoError);
    std::unique_ptr<test_support::XvfbServer> server = test_support::XvfbServer::Start();
    // Kept for good: a connection to a server that died cannot be closed.
    static Display* hostDisplay = nullptr;
    hostDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(hostDisplay, nullptr);
    XSetIOErrorExitHandler(hostDisplay, HostIoExit, nullptr);
    const Window window = MapWindow(hostDisplay);

    fixtures::TempDir dir;
    LocalPlayerInterface player;
    ASSERT_EQ(player.Open(WriteRecording(dir).c_str()), 0);
    PlayerProgress progress;
    player.SetProcessCallBack(&PlayerProgress::OnProcess, &progress);
    ASSERT_TRUE(player.InitModel(true, true));
    ASSERT_TRUE(player.SetWindowHwnd(AsHwnd(window)));
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(progress.WaitForMore(10));

    server->Kill();
    // Playback and snapshots go on without the display.
    ASSERT_TRUE(progress.WaitForMore(25));
    std::string snapshot = dir.Path("after-loss.bmp").string();
    EXPECT_EQ(player.CaptureBitmap(snapshot.data()), 0);
    EXPECT_EQ(test_support::LoadBitmap(snapshot).Width(), kWidth);
    // Our connection's loss was not the host's to hear; its own still is.
    EXPECT_TRUE(Heard().empty());
    XSync(hostDisplay, False);
    EXPECT_EQ(Heard(), std::set<Display*>{hostDisplay});

    // Another server, another window: attached and drawn into.
    server = test_support::XvfbServer::Start();
    test_support::TestWindow again(320, 180);
    ASSERT_TRUE(player.SetWindowHwnd(AsHwnd(again.Id())));
    ASSERT_TRUE(progress.WaitForMore(10));
    const test_support::RgbImage shown = again.Read();
    shown.SavePng(std::string(LOCALPLAYER_SCREENSHOT_DIR) + "/after-display-loss.png");
    EXPECT_LT(shown.Psnr(test_support::RgbImage(320, 180)), 20) << "the window stays black";
    EXPECT_EQ(player.Stop(), 0);
}

}  // namespace
}  // namespace media_test

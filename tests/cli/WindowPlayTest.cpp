// `localplayer play` with a window on a private X server: the keys of
// ffplay sent to the window, their effects read from what the tool prints,
// from the window's title and from its pixels, which are held against
// FFmpeg's own decoding of the frame the tool says it shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "RecordingWriter.h"
#include "ReferencePicture.h"
#include "TestPictureRecording.h"
#include "ToolRunner.h"
#include "WholeProcess.h"
#include "XvfbServer.h"
// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "WindowPixels.h"

namespace {

using namespace std::chrono_literals;
using cli_test::ListedFrame;
using test_support::RgbImage;

// The tests start the tool as a child process on a shared X server, find its window by title, send
// it keys, clicks or messages, and then wait for the line it prints before they look at the title
// or the pixels. Waiting is done by polling up to this limit, since the tool and the X server work
// at their own pace. Pictures are compared with a reference decoding of the frame number the tool
// names, using a listing of the sample made once for the suite. As windows are told apart by title
// alone, the window of one run has to be gone before the next run looks for its own.
constexpr auto kWait = 30s;
// The PSNR in decibels from which two pictures count as the same. It serves in both directions: a
// value below it, in the rows of the text or the bar, is the proof that the display is drawn
// there.
constexpr double kSamePicture = 30;
// The on-screen display covers a line at the top and the bar at the bottom.
constexpr int kDisplayTop = 40;
// A height measured up from the lower edge, not a coordinate.
constexpr int kDisplayBottom = 20;

// What the window shows of the picture between the display's text and bar.
RgbImage PictureRows(const RgbImage& image) {
    // Crop takes the right and bottom edges, not a width and height: of a picture 360 high, rows
    // 40 up to but not including 340 remain.
    return image.Crop(0, kDisplayTop, image.Width(), image.Height() - kDisplayBottom);
}

// Frame numbers and times in the tests below are tied to this recording: 25 frames a second, 1500
// frames, with a gap from 0:40 to 0:55 that makes the span 1:15.
std::string Sample() { return std::string(LOCALPLAYER_SAMPLES) + "/sample.qrd"; }

// The window whose title starts with `prefix`, waiting at most `timeout`.
Window FindWindow(Display* display, const std::string& prefix,
                  std::chrono::milliseconds timeout = kWait) {
    // A timeout of 0ms still looks once, because the loop tests the deadline after the search.
    // Callers use that to ask whether a window exists right now.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // This gives the direct children of the root window and no deeper ones, so the tool's
        // window is found as long as nothing puts it inside a frame window of its own.
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            // A window may have no name yet, so a failed fetch just moves on to the next one. The
            // match is on the start of the title because the tool adds the time and the paused
            // state to it while it plays.
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                const bool match = std::string(name).rfind(prefix, 0) == 0;
                XFree(name);
                if (match) {
                    const Window found = children[i];
                    // Xlib allocated the list, so it has to be freed on this early way out as well
                    // as after a search without a match.
                    XFree(children);
                    return found;
                }
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    // Zero is no valid window id, so callers test for it.
    return 0;
}

std::string Title(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    // A window without a name gives an empty title, which AwaitTitle treats like any other title
    // that does not hold its text yet.
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

class WindowPlayTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the sample is listed a single time. The
    // list is indexed from 0, while the tool counts frames from 1.
    static void SetUpTestSuite() { s_frames = cli_test::ListFrames(Sample()); }

    void SetUp() override {
        m_displayName = test_support::XvfbServer::Shared().DisplayName();
        m_display = XOpenDisplay(m_displayName.c_str());
        // A failure here skips the test body but not TearDown, which is why that checks the
        // pointer.
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        if (m_display != nullptr) {
            // Has to come before the connection is closed, as the search for windows goes through
            // it.
            AwaitWindowsGone();
            XCloseDisplay(m_display);
        }
    }

    std::vector<std::string> Environment() const {
        // UTC makes the printed times the same on any machine, and the dummy audio driver lets the
        // tool play without a sound device.
        return {"TZ=UTC", "DISPLAY=" + m_displayName, "SDL_AUDIODRIVER=dummy"};
    }

    void Key(Window window, const char* key) const {
        // The key goes to this window whether or not it has the focus. The command's end tells
        // that the key was sent, not that the tool has acted on it, so callers wait for a line, a
        // title or a picture afterwards. Several keys can be given with spaces between them, as in
        // "9 m".
        const std::string command = "DISPLAY=" + m_displayName + " xdotool key --window " +
                                    std::to_string(window) + " " + key + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Waits for a line of the tool's output that starts with `start` and
    // gives the rest of it.
    static std::string AwaitLine(const cli_test::RunningTool& tool, const std::string& start) {
        // Each round searches the output from its beginning, so the result is the first line that
        // fits, not the newest. Where a message can come more than once, `start` has to include
        // what sets the awaited one apart: after "volume 90", waiting for "volume " would return
        // 90 again.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& line : cli_test::Lines(tool.Output())) {
                if (line.rfind(start, 0) == 0) {
                    return line.substr(start.size());
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        // A missing line is recorded as a failure, but the test goes on with an empty string.
        ADD_FAILURE() << "no line starts with '" << start << "' in\n" << tool.Output();
        return "";
    }

    // True once the window's title holds `text`.
    bool AwaitTitle(Window window, const std::string& text) const {
        // The title is set apart from the printed line, so it can still be the old one when the
        // line has been seen.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (Title(m_display, window).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // A paused seek shows its frame without telling of a single frame.
    static void ExpectNoStepTold(const cli_test::RunningTool& tool, const std::string& frame) {
        // Looks once and does not wait, so it belongs after the line that reports the seek.
        // `frame` carries the text after the number too, as in "frame 276 at ", so that no longer
        // number can match.
        EXPECT_EQ(tool.Output().find("one frame: " + frame), std::string::npos) << tool.Output();
    }

    // The window shows frame `frame` (counted from 1 as the tool counts).
    void ExpectShows(Window window, long long frame, const char* what) {
        // The reference is decoded at the size the window has at this moment, so the two pictures
        // can be compared point by point. The listing is the sample's, so this does not fit runs
        // on another recording.
        const RgbImage shown = cli_test::WindowPixels(m_display, window);
        const RgbImage expected = cli_test::DecodeFrame(
            Sample(), s_frames, static_cast<std::size_t>(frame - 1), shown.Width(), shown.Height());
        EXPECT_GE(PictureRows(shown).Psnr(PictureRows(expected)), kSamePicture)
            << what << ", frame " << frame;
        // Written whether the comparison held or not, so a failed run can be looked at. A later
        // call with the same `what` replaces the file.
        shown.SavePng((std::filesystem::temp_directory_path() /
                       (std::string("localplayer-window-") + what + ".png"))
                          .string());
    }

    // The window of one run goes before the next run looks for its own.
    void AwaitWindowsGone() const {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        // Passing the deadline is not reported here. Windows of recordings with another name are
        // not waited for.
        while (FindWindow(m_display, "sample.qrd", 0ms) != 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
    }

    // The window of the tool just started, paused on the frame the pause
    // names.
    Window StartPaused(cli_test::RunningTool& tool, long long& frame) {
        const Window window = FindWindow(m_display, "sample.qrd");
        // The space after the 1 keeps "frame 10" or "frame 12" from matching. Pausing waits for
        // this so that there is a frame to be paused on.
        if (window == 0 || !tool.WaitForOutput("frame 1 ", kWait)) {
            ADD_FAILURE() << tool.Output();
            return 0;
        }
        Key(window, "space");
        const std::string paused = AwaitLine(tool, "paused at ");
        // The 8 is the length of ", frame ", which leaves the number at the front, and stoll stops
        // at the first character that is no digit: "..., frame 32" gives 32.
        frame = std::stoll(paused.substr(paused.find(", frame ") + 8));
        return window;
    }

    // True once the whole window shows `expected`, display and bar gone.
    bool AwaitPicture(Window window, const RgbImage& expected) const {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        // No rows are cut away here, unlike in ExpectShows, so text or bar still on the picture
        // keeps the result below the limit. `expected` should have the size of the window.
        while (cli_test::WindowPixels(m_display, window).Psnr(expected) < kSamePicture) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // q, whose key release may find the window gone already.
    void Quit(Window window) const {
        const std::string command = "DISPLAY=" + m_displayName + " xdotool key --window " +
                                    std::to_string(window) + " q 2>/dev/null";
        // The status is dropped, unlike in Key. Whether q worked is seen from the tool's end,
        // which callers wait for with Finish.
        static_cast<void>(std::system(command.c_str()));
    }

    // `x` and `y` count from the upper left corner of the window, not of the screen.
    void Click(Window window, int x, int y) const {
        const std::string command = "DISPLAY=" + m_displayName + " xdotool mousemove --window " +
                                    std::to_string(window) + " " + std::to_string(x) + " " +
                                    std::to_string(y) + " click 1 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Static because SetUpTestSuite fills it before any fixture object exists. The tests only read
    // it.
    static std::vector<ListedFrame> s_frames;
    std::string m_displayName;
    Display* m_display = nullptr;
};

std::vector<ListedFrame> WindowPlayTest::s_frames;

TEST_F(WindowPlayTest, KeysPauseStepSeekAndQuit) {
    cli_test::RunningTool tool({"play", Sample()}, Environment());
    const Window window = FindWindow(m_display, "sample.qrd");
    ASSERT_NE(window, 0u) << tool.Output();
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, window, &attributes);
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 360);
    // Playing a full second first means that the pause falls on a frame well after the start.
    ASSERT_TRUE(tool.WaitForOutput("08:00:01.000  0:01.000 / 1:15", kWait)) << tool.Output();

    Key(window, "space");
    const std::string pausedLine = AwaitLine(tool, "paused at ");
    const long long paused = std::stoll(pausedLine.substr(pausedLine.find(", frame ") + 8));
    // Gives a frame already on its way when the pause was printed time to reach the window before
    // the first of the two pictures is taken.
    std::this_thread::sleep_for(300ms);
    // The rows of the display are left out because its text disappears a moment after the key,
    // which would look like movement.
    const RgbImage still = PictureRows(cli_test::WindowPixels(m_display, window));
    std::this_thread::sleep_for(500ms);
    // 99 stands for two pictures without any difference, a stricter demand than kSamePicture,
    // since the same window is compared with itself.
    EXPECT_EQ(still.Psnr(PictureRows(cli_test::WindowPixels(m_display, window))), 99)
        << "the picture moved while paused";
    EXPECT_NE(Title(m_display, window).find("(paused)"), std::string::npos);
    ExpectShows(window, paused, "paused");

    Key(window, "s");
    AwaitLine(tool, "one frame: frame " + std::to_string(paused + 1) + " at ");
    ExpectShows(window, paused + 1, "stepped");

    // Ten seconds on from the second shown: the key frame there, shown at
    // once although paused.
    Key(window, "Right");
    // The second reached depends on when the pause fell, so it is read from the line and the rest
    // is derived from it. For "11" the index is 11 * 25 = 275, which the tool calls frame 276, at
    // 08:00:11.000. This sum holds before the gap at 0:40, which ten seconds from an early pause
    // do not reach.
    const std::string seek = AwaitLine(tool, "seek to 0:");
    const std::string target = seek.substr(0, 2);
    const std::size_t key = static_cast<std::size_t>(std::stoi(target)) * 25;
    const std::string keyFrame = "frame " + std::to_string(key + 1) + " at ";
    EXPECT_EQ(seek, target + ".000, " + keyFrame + "2024-01-15 08:00:" + target + ".000");
    EXPECT_TRUE(AwaitTitle(window, "08:00:" + target + ".000")) << Title(m_display, window);
    ExpectNoStepTold(tool, keyFrame);
    const RgbImage shown = cli_test::WindowPixels(m_display, window);
    EXPECT_GE(PictureRows(shown).Psnr(PictureRows(
                  cli_test::DecodeFrame(Sample(), s_frames, key, shown.Width(), shown.Height()))),
              kSamePicture);
    shown.SavePng((std::filesystem::temp_directory_path() / "localplayer-window.png").string());

    // Two keys in one command: 9 lowers the volume from 100 to 90, m turns the sound off.
    Key(window, "9 m");
    EXPECT_EQ(AwaitLine(tool, "volume "), "90");
    EXPECT_EQ(AwaitLine(tool, "sound "), "off");
    Key(window, "space");
    AwaitLine(tool, "playing");
    Key(window, "q");
    const cli_test::ToolResult r = tool.Finish(kWait);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The line break in front makes sure that the summary starts a line of its own.
    EXPECT_NE(r.err.find("\nquit: "), std::string::npos) << r.err;
}

TEST_F(WindowPlayTest, EscapeClosingTheWindowAndCtrlCEndPlayback) {
    enum class Way { Escape, Close, Interrupt };
    const struct {
        Way way;
        // 130 is the customary status for an end by Ctrl+C, 128 plus the number of SIGINT, 2.
        // Closing by key or by window is an ordinary end with 0.
        int exitCode;
        const char* report;
    } cases[] = {
        {Way::Escape, 0, "\nquit: "},
        {Way::Close, 0, "\nquit: "},
        {Way::Interrupt, 130, "\nstopped: "},
    };
    for (const auto& c : cases) {
        cli_test::RunningTool tool({"play", Sample()}, Environment());
        const Window window = FindWindow(m_display, "sample.qrd");
        ASSERT_NE(window, 0u) << tool.Output();
        // Waits for playback to begin, so that each way of ending meets a tool that is showing
        // frames.
        ASSERT_TRUE(tool.WaitForOutput("frame 1 ", kWait)) << tool.Output();
        if (c.way == Way::Escape) {
            Key(window, "Escape");
        } else if (c.way == Way::Interrupt) {
            tool.Signal(SIGINT);
        } else {
            // What a window manager sends when the user closes the window.
            XEvent close{};
            // The window manager's protocol for closing: a client message of type WM_PROTOCOLS
            // whose first value is the WM_DELETE_WINDOW atom. Format 32 means that the data is
            // read as longs.
            close.xclient.type = ClientMessage;
            close.xclient.window = window;
            close.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] =
                static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
            // With an empty event mask the X server hands the event to the client that created the
            // window, which is the tool.
            XSendEvent(m_display, window, False, NoEventMask, &close);
            // XSendEvent merely queues the request. Finish makes no Xlib call that would send it,
            // so without the flush the tool would not hear of the close while the test waits.
            XFlush(m_display);
        }
        const cli_test::ToolResult r = tool.Finish(kWait);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
        // The window goes with the tool.
        EXPECT_EQ(FindWindow(m_display, "sample.qrd", 0ms), 0u);
    }
}

TEST_F(WindowPlayTest, StepsBackAFrameExactlyAlsoAcrossAKeyFrame) {
    cli_test::RunningTool tool({"play", Sample()}, Environment());
    long long paused = 0;
    const Window window = StartPaused(tool, paused);
    ASSERT_NE(window, 0u);
    // To a key frame, then back into the run of frames before it, which the
    // player can only show by decoding from the key frame before.
    Key(window, "Right");
    const std::string seek = AwaitLine(tool, "seek to 0:");
    // The rest of the line looks like "11.000, frame 276 at 2024-01-15 08:00:11.000", from which
    // the number 276 and the time after " at " are taken.
    const long long key = std::stoll(seek.substr(seek.find("frame ") + 6));
    const std::string keyTime = seek.substr(seek.find(" at ") + 4);
    EXPECT_TRUE(AwaitTitle(window, keyTime)) << Title(m_display, window);
    ExpectNoStepTold(tool, "frame " + std::to_string(key) + " at");
    ExpectShows(window, key, "before-back");
    Key(window, "comma");
    // Going from 276 to 275 leaves the group of frames that the key frame begins.
    AwaitLine(tool, "one frame back: frame " + std::to_string(key - 1) + " at");
    ExpectShows(window, key - 1, "back-over-key");
    Key(window, "comma");
    AwaitLine(tool, "one frame back: frame " + std::to_string(key - 2) + " at");
    ExpectShows(window, key - 2, "back-again");
    EXPECT_NE(Title(m_display, window).find(" (paused)"), std::string::npos);
    // After two steps back, one forward has to give key - 1. A player that went on from where its
    // decoder had got to, instead of from the frame shown, would name another number.
    Key(window, "period");
    AwaitLine(tool, "one frame: frame " + std::to_string(key - 1) + " at");
    ExpectShows(window, key - 1, "forward-again");
    Quit(window);
    EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
}

// "2024-01-15 08:00:12.480", as the tool names a frame's time under TZ=UTC.
std::string UtcText(long long unixMs) {
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    // Adding 1000 and dropping the first digit keeps the leading zeros: 40 ms becomes "1040" and
    // then "040".
    const std::string ms = std::to_string(1000 + unixMs % 1000).substr(1);
    return std::string(text) + "." + ms;
}

// Near the end of a long recording: a seek lands on the key frame the whole
// listing numbers so, single frames go back across it, and the window's
// play takes no more memory than on a recording a tenth as long.
TEST_F(WindowPlayTest, NearTheEndOfALongRecordingSeeksAndStepsBackByTheListingsNumbers) {
    constexpr int kShortSeconds = 1200;
    constexpr int kLongSeconds = 10 * kShortSeconds;
    const fixtures::TempDir dir;
    const std::string shorter = dir.Path("short.kt7").string();
    const std::string longer = dir.Path("long.kt7").string();
    // Both recordings are written with the same last two arguments, so they differ in length alone
    // and a difference in memory comes from that.
    bench::WriteTestPictureRecording(shorter, kShortSeconds, 32, 18);
    bench::WriteTestPictureRecording(longer, kLongSeconds, 32, 18);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    {
        // RunWholeProcess is given arguments but no environment, so the variables are set in the
        // test's own process for the child to inherit. Builds with a sanitizer skip this part, as
        // its own bookkeeping would change the peak.
        setenv("DISPLAY", m_displayName.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const auto peakMB = [](const std::string& path, int seconds) {
            // Plays one second starting two seconds before the end, at 1198 s and at 11998 s.
            // Anything the player gathers on the way to the start of play would show up ten times
            // as large in the long recording.
            return bench::RunWholeProcess({LOCALPLAYER_TOOL, "-q", "play", path, "--from",
                                           std::to_string(seconds - 2), "-t", "1", "--autoexit"})
                       .peakBytes /
                   1e6;
        };
        const double shortMB = peakMB(shorter, kShortSeconds);
        const double longMB = peakMB(longer, kLongSeconds);
        // A list of every record would take 17 MB more, twice that as it grows;
        // a peak moves by a few MB from run to run beside other tests.
        EXPECT_LT(longMB - shortMB, 10) << shortMB << " MB, then " << longMB << " MB";
        // The connection opened in SetUp stays usable, and Key and RunningTool are given the
        // display's name themselves.
        unsetenv("DISPLAY");
    }
#endif
    // The listing goes through the whole recording and serves as the reference for the numbers and
    // times the player reports near the end.
    const std::vector<ListedFrame> listed = cli_test::ListFrames(longer);
    // Twenty seconds before the end, so that ten seconds forward still land inside the recording.
    cli_test::RunningTool tool({"play", longer, "--from", std::to_string(kLongSeconds - 20)},
                               Environment());
    const Window window = FindWindow(m_display, "long.kt7");
    ASSERT_NE(window, 0u) << tool.Output();
    ASSERT_TRUE(tool.WaitForOutput("frame ", kWait)) << tool.Output();
    Key(window, "space");
    AwaitLine(tool, "paused at ");
    Key(window, "Right");
    const std::string seek = AwaitLine(tool, "seek to ");
    // Counted from 1, so frame `key` is listed[key - 1].
    const std::size_t key = std::stoul(seek.substr(seek.find("frame ") + 6));
    // The steps below go back to frame key - 2, whose entry is listed[key - 3]. With a key of 2 or
    // less that index would fall before the list.
    ASSERT_GT(key, 2u);
    ASSERT_LE(key, listed.size());
    EXPECT_TRUE(listed[key - 1].keyFrame) << seek;
    EXPECT_EQ(seek.substr(seek.find(" at ") + 4), UtcText(listed[key - 1].timeMs));
    // The number and the time are both part of the awaited text, so a step that shows the right
    // frame under a wrong number fails as well.
    for (const std::size_t back : {key - 1, key - 2}) {
        Key(window, "comma");
        AwaitLine(tool, "one frame back: frame " + std::to_string(back) + " at " +
                            UtcText(listed[back - 1].timeMs));
    }
    // Two steps back from `key` end at frame key - 2, so this is the time of listed[key - 3].
    EXPECT_TRUE(AwaitTitle(window, UtcText(listed[key - 3].timeMs))) << Title(m_display, window);
    Key(window, "period");
    AwaitLine(tool, "one frame: frame " + std::to_string(key - 1) + " at " +
                        UtcText(listed[key - 2].timeMs));
    Quit(window);
    EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
}

TEST_F(WindowPlayTest, TheDisplayShowsAfterAKeyAndStaysWithO) {
    cli_test::RunningTool tool({"play", Sample()}, Environment());
    long long paused = 0;
    const Window window = StartPaused(tool, paused);
    ASSERT_NE(window, 0u);
    // Decoded at 640 by 360, the size of the window, as AwaitPicture compares the whole of it.
    const RgbImage expected =
        cli_test::DecodeFrame(Sample(), s_frames, static_cast<std::size_t>(paused - 1), 640, 360);
    // The left 300 columns are enough for the text. A narrow piece also lets it weigh more in the
    // result than a whole row of unchanged picture would.
    const auto text = [](const RgbImage& image) { return image.Crop(0, 0, 300, kDisplayTop); };
    const auto bar = [](const RgbImage& image) {
        return image.Crop(0, image.Height() - kDisplayBottom, image.Width(), image.Height());
    };
    // Shown for a moment after the pause key, then gone: the whole picture.
    RgbImage shown = cli_test::WindowPixels(m_display, window);
    EXPECT_LT(text(shown).Psnr(text(expected)), kSamePicture) << "no display after a key";
    EXPECT_TRUE(AwaitPicture(window, expected)) << "the display stays";

    Key(window, "o");
    // Leaves a display that is shown just for a moment the time to go away, so that seeing it
    // afterwards means o holds it.
    std::this_thread::sleep_for(2500ms);
    shown = cli_test::WindowPixels(m_display, window);
    shown.SavePng(
        (std::filesystem::temp_directory_path() / "localplayer-window-display.png").string());
    EXPECT_LT(text(shown).Psnr(text(expected)), kSamePicture) << "o keeps the display";
    EXPECT_LT(bar(shown).Psnr(bar(expected)), kSamePicture) << "o keeps the bar";
    // Between text and bar the picture has to be untouched.
    EXPECT_GE(PictureRows(shown).Psnr(PictureRows(expected)), kSamePicture);
    Key(window, "o");
    EXPECT_TRUE(AwaitPicture(window, expected)) << "o does not take the display off";

    // The main keyboard's / and * as the keypad's; [ and ] halve and double.
    Key(window, "slash");
    EXPECT_EQ(AwaitLine(tool, "volume "), "90");
    Key(window, "asterisk");
    // The wait names the full value because the line with 90 is already in the output and would be
    // found first.
    AwaitLine(tool, "volume 100");
    // Doubling from normal speed reaches the upper limit of 16 in four presses. The fifth changes
    // nothing and is answered with a message, whose longer text cannot match the earlier line
    // "speed 16".
    for (const char* speed : {"2", "4", "8", "16"}) {
        Key(window, "bracketright");
        AwaitLine(tool, std::string("speed ") + speed);
    }
    Key(window, "bracketright");
    AwaitLine(tool, "speed 16 is the fastest");
    Quit(window);
    EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
}

TEST_F(WindowPlayTest, SlowerKeysGoDownToASixteenth) {
    // Starting at a quarter leaves two halvings, 0.125 and 0.0625, before the lower limit of a
    // sixteenth. The third press is answered with the message alone.
    cli_test::RunningTool tool({"play", "--speed", "0.25", Sample()}, Environment());
    long long paused = 0;
    const Window window = StartPaused(tool, paused);
    ASSERT_NE(window, 0u);
    for (const char* speed : {"0.125", "0.0625"}) {
        Key(window, "bracketleft");
        AwaitLine(tool, std::string("speed ") + speed);
    }
    Key(window, "bracketleft");
    AwaitLine(tool, "speed 0.0625 is the slowest");
    Quit(window);
    EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
}

TEST_F(WindowPlayTest, SectionKeysAndClicksOnTheBarSeek) {
    cli_test::RunningTool tool({"play", Sample()}, Environment());
    long long paused = 0;
    const Window window = StartPaused(tool, paused);
    ASSERT_NE(window, 0u);
    // The order of the rows matters, since Next and Prior go on from where the row before has
    // landed. The clicks do not depend on it: their place on the 640 wide bar is a share of the
    // span of 75 seconds. Column 320 is 37.5 s, shown from the key frame at 37 s, which is frame
    // 37 * 25 + 1 = 926. Column 384 is 45 s, inside the gap.
    const struct {
        const char* key;  // or a click at `x` on the bar
        int x;
        const char* section;
        const char* seek;
        long long frame;
    } cases[] = {
        {"Next", 0, "section 2", "0:20.000", 501},
        {"Next", 0, "section 3", "0:55.000", 1001},
        {"Prior", 0, "section 2", "0:20.000", 501},
        {"Prior", 0, "section 1", "0:00.000", 1},
        // Half way along the span of 1:15, and in the gap, which finds the
        // key frame after it.
        {nullptr, 320, nullptr, "0:37.000", 926},
        {nullptr, 384, nullptr, "0:55.000", 1001},
    };
    for (const auto& c : cases) {
        if (c.key != nullptr) {
            Key(window, c.key);
            AwaitLine(tool, c.section);
        } else {
            // Four rows above the lower edge of a window 360 high, which is within the bar.
            Click(window, c.x, 360 - 4);
        }
        const std::string frame = "frame " + std::to_string(c.frame) + " at ";
        const std::string landed = AwaitLine(tool, std::string("seek to ") + c.seek + ", " + frame);
        // What is left of the line is a full time such as "2024-01-15 08:00:20.000", 23
        // characters, with nothing after it.
        EXPECT_EQ(landed.size(), 23u);
        // Some rows seek to a place that an earlier row has already been to, so their lines are in
        // the output before the key takes effect. The title holds the current frame's time, so
        // this wait is what makes sure that the new seek has been done before the pixels are read.
        EXPECT_TRUE(AwaitTitle(window, landed)) << Title(m_display, window);
        ExpectNoStepTold(tool, frame);
        ExpectShows(window, c.frame, "section");
    }
    // The last click has landed in section 3, the last one, so there is nothing to go on to.
    Key(window, "Next");
    AwaitLine(tool, "no section after this one");
    Quit(window);
    EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
}

TEST_F(WindowPlayTest, FullscreenCoversTheScreenAndComesBack) {
    cli_test::RunningTool tool({"play", Sample()}, Environment());
    const Window window = FindWindow(m_display, "sample.qrd");
    ASSERT_NE(window, 0u) << tool.Output();
    // The change of size reaches the window some time after the key, so it is polled for. On a
    // timeout the size last seen is put in the message.
    const auto sizeIs = [&](int width, int height) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        XWindowAttributes a{};
        do {
            XGetWindowAttributes(m_display, window, &a);
            if (a.width == width && a.height == height) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << a.width << "x" << a.height << " instead of " << width << "x" << height;
        return false;
    };
    Key(window, "f");
    EXPECT_TRUE(sizeIs(DisplayWidth(m_display, 0), DisplayHeight(m_display, 0)));
    Key(window, "f");
    EXPECT_TRUE(sizeIs(640, 360));
    Quit(window);
    EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
}

TEST_F(WindowPlayTest, SnapshotKeyWritesThePictureBesideTheRecording) {
    const fixtures::TempDir dir;
    const std::filesystem::path copy = dir.Path("sample.qrd");
    // Snapshots are written beside the recording, so playing a copy keeps them out of the samples'
    // directory and lets them go with the temporary one.
    std::filesystem::copy_file(Sample(), copy);
    cli_test::RunningTool tool({"play", copy.string()}, Environment());
    long long paused = 0;
    const Window window = StartPaused(tool, paused);
    ASSERT_NE(window, 0u);
    // A capital S, as the small one steps by a frame.
    Key(window, "S");
    const std::string first =
        AwaitLine(tool, "snapshot of frame " + std::to_string(paused) + " written to ");
    Key(window, "S");
    // The player is paused, so the second snapshot is of the same frame and would have the same
    // name. The text awaited is the first path without its four characters ".bmp" plus "-2", which
    // leaves ".bmp" as the rest of the line.
    const std::string second =
        AwaitLine(tool, "snapshot of frame " + std::to_string(paused) + " written to " +
                            first.substr(0, first.size() - 4) + "-2");
    EXPECT_EQ(second, ".bmp");
    EXPECT_EQ(std::filesystem::path(first).parent_path(), dir.Root());
    EXPECT_EQ(std::filesystem::path(first).filename().string().rfind("sample-2024-01-15_08-00-", 0),
              0u)
        << first;
    const RgbImage written = cli_test::ReadPictureFile(first);
    // Compared whole and at the recording's own size, without cutting rows away, so text or bar in
    // the file would lower the result.
    EXPECT_GE(written.Psnr(
                  cli_test::DecodeFrame(Sample(), s_frames, static_cast<std::size_t>(paused - 1))),
              kSamePicture);
    Quit(window);
    EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
}

TEST_F(WindowPlayTest, ARangeShowsItsOwnFramesAndPausesOnItsLast) {
    // 10.5 s to before 10.6 s: the frames at 10.520 and 10.560, numbered 264
    // and 265, after the key frame at 10 s and the frames up to them.
    cli_test::RunningTool tool({"play", "--from", "10.5", "-t", "0.1", Sample()}, Environment());
    const Window window = FindWindow(m_display, "sample.qrd");
    ASSERT_NE(window, 0u) << tool.Output();
    AwaitLine(tool, "end of the range: paused, q quits");
    std::this_thread::sleep_for(500ms);
    ExpectShows(window, 265, "range-last");
    EXPECT_NE(Title(m_display, window).find("08:00:10.560"), std::string::npos)
        << Title(m_display, window);
    Quit(window);
    const cli_test::ToolResult r = tool.Finish(kWait);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first frame reported is the first inside the range. Those decoded from the key frame at
    // 10 s up to it are not among the 2 frames that the summary counts.
    EXPECT_NE(r.err.find("08:00:10.520  0:10.520 / 1:15  frame 264  section 1\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\nquit: 2 frames played, the last frame 265 at 2024-01-15 08:00:10.560"),
              std::string::npos)
        << r.err;
}

TEST_F(WindowPlayTest, TheLastFrameStaysUntilQUnlessAutoexit) {
    // Without --autoexit the end pauses on the last frame, whose keys still work.
    {
        // Two seconds of recording at 16 times the speed, so the end comes quickly.
        cli_test::RunningTool tool({"play", "--speed", "16", "--from", "1:13", Sample()},
                                   Environment());
        const Window window = FindWindow(m_display, "sample.qrd");
        ASSERT_NE(window, 0u) << tool.Output();
        AwaitLine(tool, "end of the recording: the last frame stays until q");
        std::this_thread::sleep_for(500ms);
        // Frame 1500 is the last, 40 ms before the full span of 1:15, hence the title's
        // 08:01:14.960.
        ExpectShows(window, 1500, "last");
        EXPECT_NE(Title(m_display, window).find("08:01:14.960"), std::string::npos);
        // At the end the pause key cannot resume anything, and the tool says so instead.
        Key(window, "space");
        AwaitLine(tool, "at the end of the recording: q quits");
        Key(window, "comma");
        AwaitLine(tool, "one frame back: frame 1499 at");
        ExpectShows(window, 1499, "before-last");
        Quit(window);
        const cli_test::ToolResult r = tool.Finish(kWait);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("\nquit: "), std::string::npos) << r.err;
    }
    // The end of -t pauses too.
    AwaitWindowsGone();
    {
        cli_test::RunningTool tool({"play", "--from", "10", "-t", "1", Sample()}, Environment());
        const Window window = FindWindow(m_display, "sample.qrd");
        ASSERT_NE(window, 0u) << tool.Output();
        AwaitLine(tool, "end of the range: paused, q quits");
        Quit(window);
        EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
    }
    // --autoexit ends with the recording and with -t.
    for (const std::vector<std::string>& range :
         {std::vector<std::string>{"--from", "1:13"}, {"--from", "10", "-t", "1"}}) {
        std::vector<std::string> arguments = {"play", "--autoexit", "--speed", "16"};
        arguments.insert(arguments.end(), range.begin(), range.end());
        arguments.push_back(Sample());
        // No key is sent, so the run returning at all shows that the tool ended by itself. The
        // messages that ask for q must not be printed then.
        const cli_test::ToolResult r = cli_test::RunTool(arguments, Environment());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("\nend: "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("q quits"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("stays until q"), std::string::npos) << r.err;
    }
}

// What a terminal of 100 columns shows of the tool's standard error.
class TerminalScreen {
public:
    TerminalScreen() {
        // A pseudo-terminal has two ends: the tool writes to the terminal, and the test reads from
        // the master what a screen would receive. The terminal can be opened once grantpt and
        // unlockpt have succeeded. O_NOCTTY keeps it from becoming the controlling terminal of the
        // test process.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        m_terminal = open(ptsname(m_master), O_RDWR | O_NOCTTY);
        // A new pseudo-terminal has no useful size, so a program that asks for its width needs one
        // set here.
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 24;
        ioctl(m_terminal, TIOCSWINSZ, &size);
    }
    // The order matters: the reader stops when no process holds the terminal any more, so this end
    // is closed before the join, and the master, which the reader uses, after it.
    ~TerminalScreen() {
        CloseTerminal();
        if (m_reader.joinable()) {
            m_reader.join();
        }
        close(m_master);
    }
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // To be called before StartReading, after which it gives -1. The descriptor still belongs to
    // this object.
    int Terminal() const { return m_terminal; }
    // Once the child holds the terminal: reads until it closes it.
    void StartReading() {
        // While the test held its own copy open, reading would not end with the child. Closing it
        // before the child has one would end the reading too early.
        CloseTerminal();
        m_reader = std::thread([this] {
            char buffer[4096];
            // Once the last holder has closed the terminal, read gives 0 or an error, and either
            // ends the loop and the thread.
            for (ssize_t n; (n = read(m_master, buffer, sizeof buffer)) > 0;) {
                const std::lock_guard lock(m_mutex);
                m_text.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    std::string Text() const {
        // The reader thread appends under the same lock, so callers get a copy and not a reference
        // to text that is still growing.
        const std::lock_guard lock(m_mutex);
        return m_text;
    }
    bool WaitFor(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (Text().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

private:
    void CloseTerminal() {
        // Called by StartReading and again by the destructor. The -1 keeps the second call from
        // closing a descriptor number that may by then belong to something else.
        if (m_terminal >= 0) {
            close(m_terminal);
            m_terminal = -1;
        }
    }

    int m_master = -1;
    int m_terminal = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::string m_text;
};

TEST_F(WindowPlayTest, OnATerminalKeyMessagesGetLinesOfTheirOwn) {
    // Declared before the tool and so destroyed after it, as its destructor waits for the tool's
    // end of the terminal to be closed.
    TerminalScreen screen;
    cli_test::Streams streams;
    // Standard error goes to the terminal, so this test waits on the screen's text where the
    // others read the tool's output.
    streams.errFd = screen.Terminal();
    cli_test::RunningTool tool({"play", Sample()}, Environment(), streams);
    screen.StartReading();
    const Window window = FindWindow(m_display, "sample.qrd");
    ASSERT_NE(window, 0u);
    // A frame of the first second, with its milliseconds.
    ASSERT_TRUE(screen.WaitFor("\r08:00:00.")) << screen.Text();
    Key(window, "space");
    ASSERT_TRUE(screen.WaitFor("paused at ")) << screen.Text();
    Key(window, "comma");
    ASSERT_TRUE(screen.WaitFor("one frame back: ")) << screen.Text();
    Quit(window);
    EXPECT_EQ(tool.Finish(kWait).exitCode, 0);
    // The progress line is ended before each message, which is a line of
    // its own; the progress line comes again below it.
    const std::string text = screen.Text();
    // A terminal sends a line break as "\r\n", so this finds the message only where a line was
    // ended right before it.
    const std::size_t paused = text.find("\r\npaused at 2024-01-15 08:00:");
    ASSERT_NE(paused, std::string::npos) << text;
    const std::size_t back = text.find("\r\none frame back: frame ", paused);
    ASSERT_NE(back, std::string::npos) << text;
    // Starts after the two characters matched in front of the message, which would otherwise be
    // found again and give an empty line.
    const std::size_t end = text.find("\r\n", paused + 2);
    const std::string line = text.substr(paused + 2, end - paused - 2);
    // A carriage return or an escape inside the line would mean that the progress line was drawn
    // over the message.
    EXPECT_EQ(line.find_first_of("\r\x1b"), std::string::npos) << "redrawn into: " << line;
    EXPECT_NE(text.find("\nquit: ", back), std::string::npos) << text;
}

TEST_F(WindowPlayTest, NoWindowPlaysAsWithoutADisplay) {
    // The environment still names a display, so it is --no-window that keeps the window away and
    // not the lack of an X server.
    const cli_test::ToolResult r = cli_test::RunTool(
        {"play", "--no-window", "--speed", "max", "-t", "2", Sample()}, Environment());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("end: "), std::string::npos) << r.err;
    EXPECT_EQ(FindWindow(m_display, "sample.qrd", 0ms), 0u);
}

}  // namespace

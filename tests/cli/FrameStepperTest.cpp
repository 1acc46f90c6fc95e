// Where the frame stepper says a seek lands, held against the frame that the
// player hands over first after that very seek.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "FrameSink.h"
#include "FrameStepper.h"
#include "LocalPlayerInterface.h"
#include "PlaybackMonitor.h"
#include "RecordingWriter.h"
#include "reader/RecordIndex.h"

namespace {

constexpr int32_t kT0 = 1'000'000'000;

fixtures::FrameRecord At(int32_t sec, uint16_t ms, uint8_t keyFrame) {
    fixtures::FrameRecord f;
    f.timeSec = kT0 + sec;
    f.timeMs = ms;
    f.keyFrame = keyFrame;
    f.video.assign(60, static_cast<uint8_t>(sec));
    return f;
}

// Keeps the time of the first frame handed over.
class FirstFrame : public localplayer::FrameSink {
public:
    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char>,
                 std::span<const unsigned char>) override {
        std::lock_guard lock(m_mutex);
        if (!m_ms) {
            m_ms = static_cast<long long>(info.timeSec) * 1000 + info.timeMs;
        }
    }
    std::optional<long long> Ms() {
        std::lock_guard lock(m_mutex);
        return m_ms;
    }

private:
    std::mutex m_mutex;
    std::optional<long long> m_ms;
};

// The first frame after a seek to `seconds`, as the player hands it over.
std::optional<long long> PlayersLanding(const std::string& path, long seconds) {
    localplayer::PlaybackMonitor monitor;
    FirstFrame first;
    LocalPlayerInterface player;
    EXPECT_EQ(player.Open(path.c_str()), PLAY_OK);
    localplayer::RouteFramesTo(player, first, path);
    monitor.Attach(player);
    if (!player.Seek(seconds)) {
        return std::nullopt;
    }
    EXPECT_EQ(player.PlayOneFrame(), PLAY_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!first.Ms() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    player.Stop();
    monitor.WaitForEnd(std::chrono::seconds(30));
    return first.Ms();
}

// Two records lie before the first section: a seek to 0 goes to where the
// sections begin, not to the first record.
TEST(FrameStepperTest, ASeekLandsOnTheFrameThePlayerHandsOverFirst) {
    fixtures::ChunkedRecording r;
    r.frames = {At(0, 0, 1), At(0, 500, 0), At(1, 0, 1), At(1, 500, 0),
                At(2, 0, 0), At(2, 500, 1), At(3, 0, 0), At(4, 0, 1)};
    r.sections = {{kT0 + 1, kT0 + 4, 0, 0}};
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    fixtures::TempDir dir;
    const std::string path = dir.Write("stepper.qrd", fixtures::BuildChunked(r));

    localplayer::PlaybackMonitor monitor;
    LocalPlayerInterface player;
    ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
    const localplayer::FrameStepper stepper(player, monitor, path, RecordIndex(path).ReadAll());
    ASSERT_EQ(stepper.Records(), r.frames.size());
    EXPECT_EQ(stepper.SeekLanding(0), 2u);
    for (const long seconds : {0L, 1L, 2L, 3L, 4L}) {
        SCOPED_TRACE(seconds);
        const std::size_t landing = stepper.SeekLanding(seconds);
        const std::optional<long long> handed = PlayersLanding(path, seconds);
        if (landing == stepper.Records()) {
            EXPECT_FALSE(handed);
        } else {
            ASSERT_TRUE(handed);
            EXPECT_EQ(*handed, stepper.Record(landing).TimeMs());
        }
    }
}

}  // namespace

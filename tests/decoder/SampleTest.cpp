// The sample recordings through the player with the decoding decoder library:
// after Seek and PlayOneFrame, the snapshot is FFmpeg's own picture of the
// frame the player reached, for the first frame, a key frame, a frame reached
// by single steps, the first frame after the gap and the last frame.
#include "LocalPlayerInterface.h"
#include "MediaTestSupport.h"
#include "PlayerProgress.h"
#include "RecordingWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace media_test {
namespace {

using namespace std::chrono_literals;

struct SampleFrame {
    int timeSec = 0;
    int timeMs = 0;
    std::vector<std::uint8_t> video;
};

// Every frame of the recording with video, as the player hands them out with
// decoding off.
class FrameCollector {
public:
    static void OnFrame(_DECODEINFO* info, void* data, int, void* self) {
        auto* collector = static_cast<FrameCollector*>(self);
        if (info->videoLength <= 0) return;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        collector->frames.push_back({info->timeSec, info->timeMs,
                                     std::vector<std::uint8_t>(bytes, bytes + info->videoLength)});
    }
    std::vector<SampleFrame> frames;
    PlayerProgress progress;
};

std::vector<SampleFrame> FramesOf(const std::string& path) {
    FrameCollector collector;
    LocalPlayerInterface player;
    EXPECT_EQ(player.Open(path.c_str()), 0);
    EXPECT_TRUE(player.InitModel(true, false));
    player.SetSendFrameCallBack(&FrameCollector::OnFrame, &collector);
    player.SetProcessCallBack(&PlayerProgress::OnProcess, &collector.progress);
    player.Play();
    EXPECT_TRUE(collector.progress.WaitForEnd());
    return std::move(collector.frames);
}

// An IDR picture of H.264 (NAL type 5) or H.265 (types 19 and 20).
bool IsKeyFrame(const std::vector<std::uint8_t>& payload, bool h265) {
    for (std::size_t i = 0; i + 3 < payload.size(); ++i) {
        if (payload[i] != 0 || payload[i + 1] != 0 || payload[i + 2] != 1) continue;
        const std::uint8_t header = payload[i + 3];
        const int type = h265 ? (header >> 1) & 0x3f : header & 0x1f;
        if (h265 ? (type == 19 || type == 20) : type == 5) return true;
    }
    return false;
}

struct Sample {
    const char* file;
    const char* decoder;
};

class SampleTest : public ::testing::TestWithParam<Sample> {
protected:
    void SetUp() override {
        m_path = std::string(LOCALPLAYER_SAMPLES_DIR) + "/" + GetParam().file;
        if (!std::filesystem::exists(m_path)) GTEST_SKIP() << "no sample " << m_path;
        m_frames = FramesOf(m_path);
        ASSERT_GT(m_frames.size(), 100u);
        ASSERT_EQ(m_player.Open(m_path.c_str()), 0);
        ASSERT_TRUE(m_player.InitModel(true, true));
        m_player.SetProcessCallBack(&PlayerProgress::OnProcess, &m_reports);
    }

    bool H265() const { return std::string(GetParam().decoder) == "hevc"; }

    // The index the player's Seek(seconds) lands on: the first key frame at
    // or after that many whole seconds from the first frame.
    std::size_t SeekTarget(int seconds) const {
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            if (m_frames[i].timeSec >= m_frames[0].timeSec + seconds &&
                IsKeyFrame(m_frames[i].video, H265())) {
                return i;
            }
        }
        return m_frames.size();
    }

    void Step() {
        const int before = m_reports.Frames();
        ASSERT_EQ(m_player.PlayOneFrame(), 0);
        ASSERT_TRUE(m_reports.WaitFor(before + 1));
    }

    // The snapshot is FFmpeg's picture of frame index, decoded from the key
    // frame before it.
    void ExpectSnapshotOf(std::size_t index, const char* what) {
        SCOPED_TRACE(what);
        std::size_t key = index;
        while (key > 0 && !IsKeyFrame(m_frames[key].video, H265())) --key;
        test_support::PictureReference reference(GetParam().decoder);
        for (std::size_t i = key; i <= index; ++i) reference.Decode(m_frames[i].video);
        std::string path = m_dir.Path("snap.bmp").string();
        ASSERT_EQ(m_player.CaptureBitmap(path.data()), 0);
        EXPECT_GE(test_support::LoadBitmap(path).Psnr(reference.Picture()), kSamePicture);
    }

    fixtures::TempDir m_dir;
    std::string m_path;
    std::vector<SampleFrame> m_frames;
    PlayerProgress m_reports;
    LocalPlayerInterface m_player;
};

INSTANTIATE_TEST_SUITE_P(Samples, SampleTest,
                         ::testing::Values(Sample{"sample.qrd", "h264"},
                                           Sample{"sample-h265.qrd", "hevc"},
                                           Sample{"sample.kt7", "h264"}),
                         [](const auto& sample) {
                             std::string name = sample.param.file;
                             for (char& c : name) c = c == '.' || c == '-' ? '_' : c;
                             return name;
                         });

TEST_P(SampleTest, SeekAndSingleFramesShowTheFramesReached) {
    ASSERT_TRUE(m_player.Seek(0));
    Step();
    ExpectSnapshotOf(0, "the first frame");

    const std::size_t key = SeekTarget(10);
    ASSERT_TRUE(m_player.Seek(10));
    Step();
    ExpectSnapshotOf(key, "a key frame");
    for (int i = 0; i < 7; ++i) Step();
    ExpectSnapshotOf(key + 7, "a frame reached by single frames");

    // The third section begins 55 s after the first frame, after the gap.
    const std::size_t afterGap = SeekTarget(55);
    ASSERT_GT(m_frames[afterGap].timeSec - m_frames[afterGap - 1].timeSec, 10) << "the gap";
    ASSERT_TRUE(m_player.Seek(55));
    Step();
    ExpectSnapshotOf(afterGap, "after the gap");

    const int lastSecond = m_frames.back().timeSec - m_frames[0].timeSec;
    const std::size_t lastKey = SeekTarget(lastSecond);
    ASSERT_TRUE(m_player.Seek(lastSecond));
    for (std::size_t i = lastKey; i < m_frames.size(); ++i) Step();
    ExpectSnapshotOf(m_frames.size() - 1, "the last frame");
}

}  // namespace
}  // namespace media_test

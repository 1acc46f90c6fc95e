// The decoding threads of many instances in one process: none for frame by
// frame or paced decoding, and no more than the processors in all for
// instances decoding flat out, given back once their pictures are caught up.
#include "MediaTestSupport.h"
#include "RecordingWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace media_test {
namespace {

constexpr int kInstances = 8;

int ThreadsNow() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "Threads:") {
            int count = 0;
            status >> count;
            return count;
        }
    }
    return -1;
}

class DecodingThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clip(VideoCodec::H264);
        m_before = ThreadsNow();
        for (int i = 0; i < kInstances; ++i) m_handles.push_back(ZELO_CreateInstance(0, 1));
    }
    void TearDown() override {
        for (int handle : m_handles) ZELO_ReleaseInstance(handle);
    }
    // Every instance gets frames 0..count-1, all stamped alike so that none waits.
    void SendFrames(int count) {
        for (int i = 0; i < count; ++i) {
            for (int handle : m_handles) {
                ASSERT_EQ(SendVideo(handle, Clip(VideoCodec::H264)[i].data, 0), 1);
            }
        }
    }

    fixtures::TempDir m_dir;
    std::vector<int> m_handles;
    int m_before = 0;
};

TEST_F(DecodingThreadsTest, FrameByFrameDecodingHoldsNoThreads) {
    SendFrames(6);
    EXPECT_EQ(ThreadsNow(), m_before);
}

TEST_F(DecodingThreadsTest, FlatOutInstancesShareTheProcessorsAndGiveThemBack) {
    for (int handle : m_handles) ASSERT_EQ(ZELO_SetSpeed(handle, kSpeedUnpaced), 1);
    SendFrames(12);
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    EXPECT_GT(ThreadsNow(), m_before);
    EXPECT_LE(ThreadsNow() - m_before, processors);
    // A snapshot catches the picture up and ends the frame threads.
    for (int handle : m_handles) EXPECT_GT(Snapshot(handle, m_dir.Path("s.bmp")).Width(), 0);
    EXPECT_EQ(ThreadsNow(), m_before);
}

}  // namespace
}  // namespace media_test

// The bytes after a record in the frame buffer read as zero, whatever longer
// records came before: a send-frame callback may look past its payload.
#include <algorithm>
#include <string>

#include "DamagedCopy.h"
#include "PlayerTestSupport.h"

namespace player_test {
namespace {

using std::vector;

// The pump's buffer holds the largest record, header included.
constexpr std::size_t kBufferBytes = 0x200000;
constexpr std::size_t kHeaderBytes = 24;

struct ZeroCase {
    const char* name;
    // Video bytes of each record, audio 0; each record's bytes are non-zero.
    vector<std::size_t> videoBytes;
};

// Counts, for each frame, the non-zero bytes from the end of its record to
// the end of the buffer.
struct TailChecker {
    vector<std::size_t> dirty;

    static void OnSendFrame(_DECODEINFO* info, void* data, int length, void* userData) {
        auto* checker = static_cast<TailChecker*>(userData);
        const auto* payload = static_cast<const unsigned char*>(data);
        const auto* buffer = payload - kHeaderBytes;
        const auto* end = buffer + kBufferBytes;
        const auto* tail = payload + length;
        checker->dirty.push_back(static_cast<std::size_t>(
            std::count_if(tail, end, [](unsigned char byte) { return byte != 0; })));
        EXPECT_EQ(length, info->videoLength);
    }
};

fixtures::FrameRecord Filled(int32_t timeSec, std::size_t bytes) {
    fixtures::FrameRecord frame = Frame(timeSec, 0);
    frame.video.assign(bytes, 0xA5);
    return frame;
}

// Plays the recording to its end through the send-frame callback.
void CheckTails(const std::string& path, TailChecker& checker) {
    Recorder recorder;
    LocalPlayerInterface player;
    ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
    player.SetProcessCallBack(&Recorder::OnProcess, &recorder);
    ASSERT_TRUE(player.InitModel(false, false));
    ASSERT_EQ(player.SetSendFrameCallBack(&TailChecker::OnSendFrame, &checker), PLAY_OK);
    ASSERT_EQ(player.Play(), PLAY_OK);
    ASSERT_TRUE(recorder.WaitForEnd());
}

using FrameBufferTest = PlayerTest;

TEST_F(FrameBufferTest, TheBytesAfterEveryRecordAreZero) {
    const vector<ZeroCase> cases = {
        {"a first record", {100}},
        {"a long record, then a short one", {300000, 20}},
        {"long, short, longer, short", {50000, 40, 1000000, 16}},
        {"the largest record, then a short one", {kBufferBytes - kHeaderBytes, 64}},
    };
    for (const ZeroCase& c : cases) {
        SCOPED_TRACE(c.name);
        vector<fixtures::FrameRecord> frames;
        for (std::size_t bytes : c.videoBytes) {
            frames.push_back(Filled(1000 + static_cast<int32_t>(frames.size()), bytes));
        }
        TailChecker checker;
        ASSERT_NO_FATAL_FAILURE(CheckTails(WriteChunked(Chunked(frames)), checker));
        EXPECT_EQ(checker.dirty, vector<std::size_t>(c.videoBytes.size(), 0));
    }
}

// A block lost inside a long record makes its length run over the record
// after it, which reading takes instead: the long record's bytes, read
// first, are not left behind that one.
TEST_F(FrameBufferTest, TheBytesAfterARecordReadInsteadOfALongerOneAreZero) {
    vector<fixtures::FrameRecord> frames = {Filled(1000, 1000), Filled(1001, 30000)};
    // Its claimed end then falls inside the payload of one of these.
    for (int32_t i = 0; i < 6; ++i) frames.push_back(Filled(1002 + i, 2000));
    fixtures::Layout layout;
    const fixtures::Bytes whole = fixtures::BuildChunked(Chunked(frames), &layout);
    const fixtures::Bytes damaged =
        fixtures::WithoutRange(whole, layout.frameOffsets[1] + 10000, 4096);
    TailChecker checker;
    ASSERT_NO_FATAL_FAILURE(CheckTails(m_dir.Write("lost.qrd", damaged), checker));
    // The long record is passed over.
    EXPECT_EQ(checker.dirty, vector<std::size_t>(frames.size() - 1, 0));
}

}  // namespace
}  // namespace player_test

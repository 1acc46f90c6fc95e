// The reader's record index against the frames that playback hands a host
// through the record callback: on the samples and on damaged copies of them,
// both give the same records, at the same offsets, with the same key flags.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "localplayer.h"
#include "reader/RecordIndex.h"

namespace {

using namespace std::chrono_literals;

// Generous: the samples play flat out in well under a second.
constexpr auto kWait = 60s;

// Filled by the callbacks while PlayAll waits; the mutex guards both the flag and the records.
struct Played {
    std::mutex mutex;
    std::condition_variable ended;
    bool end = false;
    std::vector<lp_frame_record> records;
};

// Keeps the record's fields and leaves the frame bytes aside, since the index has no bytes to
// compare them with.
void LP_CALL OnRecord(const lp_frame_record* record, const uint8_t*, int32_t, void* user) {
    auto& played = *static_cast<Played*>(user);
    const std::lock_guard<std::mutex> lock(played.mutex);
    played.records.push_back(*record);
}

void LP_CALL OnProgress(int32_t state, int64_t, void* user) {
    auto& played = *static_cast<Played*>(user);
    if (state != LP_STATE_END) return;
    {
        const std::lock_guard<std::mutex> lock(played.mutex);
        played.end = true;
    }
    played.ended.notify_all();
}

// Plays the file to its end and returns the records in the order they were handed out. The checks
// are not fatal ones, because those can be used only in functions that return void.
std::vector<lp_frame_record> PlayAll(const std::string& path) {
    Played played;
    lp_player* player = nullptr;
    EXPECT_EQ(LP_OK, lp_open(path.c_str(), &player));
    // Stops here when the file did not open; the empty result then fails the size check in
    // ExpectSame if the index found any records.
    if (player == nullptr) return {};
    EXPECT_EQ(LP_OK, lp_init(player, 0));
    EXPECT_EQ(LP_OK, lp_set_frame_record_callback(player, OnRecord, &played));
    EXPECT_EQ(LP_OK, lp_set_progress_callback(player, OnProgress, &played));
    EXPECT_EQ(LP_OK, lp_play(player));
    {
        // The lock lives in its own block, so it is released before the player is closed and a
        // late callback can still take it.
        std::unique_lock<std::mutex> lock(played.mutex);
        EXPECT_TRUE(played.ended.wait_for(lock, kWait, [&] { return played.end; }));
    }
    lp_close(player);
    // Read without the lock, as the player has been closed by now.
    return played.records;
}

// Stream buffer iterators take the bytes as they are, without skipping white space. A file that
// cannot be opened gives an empty vector.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is flushed and closed when it goes out of scope, so the copy is complete before the
// index or the player opens it.
void WriteFile(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the file through the index and through playback and compares the two. The expected end
// concerns the index alone.
void ExpectSame(const std::string& path, RunEnd end) {
    RecordIndex index(path);
    const std::vector<RecordInfo> records = index.ReadAll();
    // Asked after ReadAll, since how the run ended is known once it has been read through.
    EXPECT_EQ(index.End(), end);
    const std::vector<lp_frame_record> played = PlayAll(path);
    ASSERT_EQ(records.size(), played.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const lp_frame_info& frame = played[i].frame;
        // Fatal, unlike the field checks below: once the offsets differ, the two lists are out of
        // step and the rest would only repeat the failure.
        ASSERT_EQ(records[i].offset, played[i].file_offset);
        EXPECT_EQ(records[i].keyFrame ? 1 : 0, frame.key_frame);
        EXPECT_EQ(records[i].timeSec, frame.time_sec);
        EXPECT_EQ(records[i].timeMs, frame.time_ms);
        EXPECT_EQ(records[i].videoLength, frame.video_length);
        EXPECT_EQ(records[i].audioLength, frame.audio_length);
        EXPECT_EQ(records[i].videoParam1, frame.video_param1);
    }
}

class RecordIndexPlaybackTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string Sample() const { return std::string(LOCALPLAYER_SAMPLES) + "/" + GetParam(); }
    // Puts the prefix before the sample's own name, which keeps the extension: "cut-" gives
    // cut-sample.kt7.
    std::filesystem::path Copy(const char* name) const {
        return m_dir.Root() / (std::string(name) + std::filesystem::path(GetParam()).string());
    }

    fixtures::TempDir m_dir;
};

INSTANTIATE_TEST_SUITE_P(Samples, RecordIndexPlaybackTest,
                         ::testing::Values("sample.qrd", "sample.kt7", "sample-h265.qrd"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             // Test names may hold only letters, digits and underscores, so
                             // sample-h265.qrd becomes sample_h265_qrd.
                             for (char& c : name) c = std::isalnum(c) ? c : '_';
                             return name;
                         });

TEST_P(RecordIndexPlaybackTest, TheIndexGivesTheRecordsThatPlaybackHandsOut) {
    ExpectSame(Sample(), RunEnd::EndOfFile);
}

TEST_P(RecordIndexPlaybackTest, OnACopyCutInARecordBothStopBeforeIt) {
    const std::vector<RecordInfo> records = RecordIndex(Sample()).ReadAll();
    // Makes sure that the record picked below has many whole records before and after it.
    ASSERT_GT(records.size(), 100U);
    std::vector<char> bytes = ReadFile(Sample());
    // Keeps the records before the middle one whole and 30 bytes of that one. With 101 records,
    // the 50 before record 50 stay, and the reading ends inside a record, not between two.
    bytes.resize(static_cast<size_t>(records[records.size() / 2].offset + 30));
    const std::filesystem::path cut = Copy("cut-");
    WriteFile(cut, bytes);
    ExpectSame(cut.string(), RunEnd::CutOff);
}

// Both go on at the next sound record.
TEST_P(RecordIndexPlaybackTest, OnACopyWithARecordTooLongBothGoOnAfterIt) {
    const std::vector<RecordInfo> records = RecordIndex(Sample()).ReadAll();
    ASSERT_GT(records.size(), 100U);
    std::vector<char> bytes = ReadFile(Sample());
    // The video length field of a record a third of the way in: 3 MiB.
    const auto at = static_cast<size_t>(records[records.size() / 3].offset) + 12;
    // 3 MiB is 0x300000, more than the 2 MiB that the largest record may take.
    const std::uint32_t tooLong = 3U << 20;
    // Writes the number low byte first whatever the machine's own byte order: 00, 00, 30, 00 in
    // hex.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(tooLong >> (8 * i));
    const std::filesystem::path damaged = Copy("long-");
    WriteFile(damaged, bytes);
    // The damage lies in the middle, so the index still gets to the end of the file and does not
    // report a cut.
    ExpectSame(damaged.string(), RunEnd::EndOfFile);
    // Exactly the damaged record is missing. Comparing index and playback alone would not show it
    // if both skipped sound records as well.
    EXPECT_EQ(RecordIndex(damaged.string()).ReadAll().size(), records.size() - 1);
}

}  // namespace

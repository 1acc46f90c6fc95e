// The C interface's callbacks: registrations replaced while the worker thread
// reports, also from inside a callback, and the frame record it hands over.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "localplayer.h"

namespace {

using namespace std::chrono_literals;

// Generous: a correct player answers in milliseconds, also under a sanitizer.
constexpr auto kWait = 30s;

// What one registration's callbacks saw; filled on the worker thread.
struct Seen {
    // Held by the callbacks while they add and by the waits while they look. The tests read the
    // fields without it only after the end was reported or the handle closed.
    std::mutex mutex;
    std::condition_variable changed;
    int progress = 0;
    int ends = 0;
    // Entry i here and in `payloads` belong to the same call, as OnFrame adds to both under one
    // lock.
    std::vector<lp_frame_info> frames;
    std::vector<std::int64_t> offsets;  // from the record callback
    std::vector<std::vector<std::uint8_t>> payloads;
    // Called with the first progress report, then cleared.
    lp_player* replaceOnFirstReport = nullptr;
    // Receives the reports after the swap; it has to be set together with replaceOnFirstReport and
    // outlive the player.
    struct Seen* replacement = nullptr;

    bool WaitForFrames(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before sleeping too, so a frame that came before the wait is not
        // missed. False means that kWait ran out.
        return changed.wait_for(lock, kWait, [&] { return frames.size() >= count; });
    }
    bool WaitForEnd() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kWait, [this] { return ends > 0; });
    }
};

// Declared ahead because OnProgressAndReplace both registers it and calls it.
void LP_CALL OnProgress(int32_t state, int64_t, void* user);

void LP_CALL OnProgressAndReplace(int32_t state, int64_t time, void* user) {
    auto& seen = *static_cast<Seen*>(user);
    lp_player* player = nullptr;
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        // Takes the player out and leaves nullptr, so later calls replace nothing. The lock ends
        // with this block, before the library is called, so no callback can be left waiting for
        // it.
        std::swap(player, seen.replaceOnFirstReport);
    }
    // Frees the registration that brought this very call.
    if (player != nullptr) lp_set_progress_callback(player, OnProgress, seen.replacement);
    // `user` is still the old registration's Seen, so the report that brought the replacement
    // counts there and not in `replacement`.
    OnProgress(state, time, user);
}

void LP_CALL OnProgress(int32_t state, int64_t, void* user) {
    auto& seen = *static_cast<Seen*>(user);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        // The condition picks the counter and the increment goes to that one alone: the end is not
        // counted as progress.
        ++(state == LP_STATE_END ? seen.ends : seen.progress);
    }
    seen.changed.notify_all();
}

void LP_CALL OnFrame(const lp_frame_info* info, const uint8_t* data, int32_t length, void* user) {
    auto& seen = *static_cast<Seen*>(user);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.frames.push_back(*info);
        // Copies the bytes, as the tests compare them long after the callback has returned. A
        // record without payload still adds an empty entry, which keeps the indexes in step.
        seen.payloads.emplace_back(data, data + length);
    }
    seen.changed.notify_all();
}

void LP_CALL OnRecord(const lp_frame_record* record, const uint8_t* data, int32_t length,
                      void* user) {
    auto& seen = *static_cast<Seen*>(user);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        // The offset is stored before OnFrame wakes a waiting thread, so whoever sees the frame
        // also finds its offset. The lock is released in between because OnFrame takes the same
        // mutex, which is not recursive.
        seen.offsets.push_back(record->file_offset);
    }
    OnFrame(&record->frame, data, length, user);
}

fixtures::FrameRecord Record(int index, std::uint8_t keyFrame, std::size_t video,
                             std::size_t audio) {
    fixtures::FrameRecord record;
    record.videoParam1 = 640;
    record.videoParam2 = 360;
    record.videoParam3 = 25;
    // Frames are 40 ms apart, 25 to the second: index 30 gives second 1001 and 30 % 25 * 40 = 200
    // ms.
    record.timeSec = 1000 + index / 25;
    record.timeMs = static_cast<std::uint16_t>(index % 25 * 40);
    record.video = fixtures::Payload(video, static_cast<std::uint8_t>(index));
    record.audio = fixtures::Payload(audio, static_cast<std::uint8_t>(index + 100));
    record.keyFrame = keyFrame;
    return record;
}

class CallbackRegistrationTest : public ::testing::Test {
protected:
    // Writes the frames into a file of its own, then opens and initialises a player on it. The
    // caller closes the handle; the file goes in TearDown. `layout`, when given, receives where
    // the writer put each frame.
    lp_player* Open(const std::vector<fixtures::FrameRecord>& frames,
                    fixtures::Layout* layout = nullptr) {
        fixtures::ChunkedRecording recording;
        recording.video = fixtures::VideoInfo{.videoFormat = 2, .encoderType = 1};
        // One section wide enough for every time Record makes, which is why the frames are
        // reported with section number 0.
        recording.sections = {{.startTime = 0, .endTime = 0x7FFFFFFF}};
        recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        recording.frames = frames;
        // Named after the running test, so tests running side by side in several processes do not
        // overwrite each other's recording.
        const auto path =
            std::filesystem::temp_directory_path() /
            ("capi-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".qrd");
        fixtures::WriteFile(path, fixtures::BuildChunked(recording, layout));
        m_path = path;
        lp_player* player = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns one.
        EXPECT_EQ(LP_OK, lp_open(path.string().c_str(), &player));
        EXPECT_EQ(LP_OK, lp_init(player, 0));
        return player;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw, so a file that is already gone does not
        // fail the test.
        std::filesystem::remove(m_path, ignored);
    }

    static std::vector<fixtures::FrameRecord> Records(int count) {
        std::vector<fixtures::FrameRecord> frames;
        for (int i = 0; i < count; ++i) frames.push_back(Record(i, i % 25 == 0, 64, 16));
        return frames;
    }

private:
    std::filesystem::path m_path;
};

TEST_F(CallbackRegistrationTest, ReplacingTheProgressCallbackWhilePlayingLosesNothingItPromised) {
    // Three times as many records as the steps below play, so the recording does not end by itself
    // and the one end report comes from lp_stop.
    lp_player* player = Open(Records(3000));
    Seen frames;
    std::array<Seen, 2> seen;
    ASSERT_EQ(LP_OK, lp_set_frame_callback(player, OnFrame, &frames));
    // Each replacement frees the registration before it while the worker
    // thread goes on to report the frame just handed over.
    constexpr int kSteps = 1000;
    for (int i = 0; i < kSteps; ++i) {
        ASSERT_EQ(LP_OK, lp_play_one_frame(player));
        // Waits for the frame and not for the progress report, so the replacement below meets the
        // worker between the two.
        ASSERT_TRUE(frames.WaitForFrames(static_cast<std::size_t>(i) + 1));
        // Every seventh step leaves no callback at all; the others alternate between the two by
        // even and odd step.
        if (i % 7 == 6) {
            ASSERT_EQ(LP_OK, lp_set_progress_callback(player, nullptr, nullptr));
        } else {
            ASSERT_EQ(LP_OK, lp_set_progress_callback(player, OnProgress, &seen[i % 2]));
        }
    }
    // The last step, 999, registered seen[1], as 999 % 7 is 5 and 999 is odd. This fixes which of
    // the two gets the end.
    ASSERT_EQ(LP_OK, lp_set_progress_callback(player, OnProgress, &seen[0]));
    ASSERT_EQ(LP_OK, lp_stop(player));
    ASSERT_TRUE(seen[0].WaitForEnd());
    lp_close(player);

    EXPECT_EQ(1, seen[0].ends);
    EXPECT_EQ(0, seen[1].ends);
    EXPECT_EQ(static_cast<std::size_t>(kSteps), frames.frames.size());
    // Only an upper bound, since a report that falls into a time without a callback is not made up
    // for later. The check below rules out that none arrived.
    EXPECT_LE(seen[0].progress + seen[1].progress, kSteps);
    EXPECT_GT(seen[0].progress + seen[1].progress, 0);
}

TEST_F(CallbackRegistrationTest, ACallbackMayReplaceItself) {
    lp_player* player = Open(Records(50));
    Seen first;
    Seen second;
    first.replaceOnFirstReport = player;
    first.replacement = &second;
    Seen frames;
    ASSERT_EQ(LP_OK, lp_set_frame_callback(player, OnFrame, &frames));
    ASSERT_EQ(LP_OK, lp_set_progress_callback(player, OnProgressAndReplace, &first));
    ASSERT_EQ(LP_OK, lp_play(player));
    ASSERT_TRUE(second.WaitForEnd());
    lp_close(player);

    // Of the 50 reports the first one goes to the old registration and the other 49, with the end,
    // to the new one.
    EXPECT_EQ(1, first.progress);
    EXPECT_EQ(0, first.ends);
    EXPECT_EQ(49, second.progress);
    EXPECT_EQ(1, second.ends);
}

TEST_F(CallbackRegistrationTest, TheFrameRecordCarriesTheHeaderValuesAndTheKeyFrameFlag) {
    // Only 1 marks a key frame; empty payloads, audio alone and video alone.
    const std::vector<fixtures::FrameRecord> records = {
        Record(0, 1, 300, 40), Record(1, 0, 120, 40), Record(2, 2, 90, 0),
        Record(3, 255, 0, 40), Record(4, 1, 0, 0),    Record(5, 1, 2000, 640)};
    lp_player* player = Open(records);
    Seen seen;
    ASSERT_EQ(LP_OK, lp_set_frame_callback(player, OnFrame, &seen));
    ASSERT_EQ(LP_OK, lp_set_progress_callback(player, OnProgress, &seen));
    ASSERT_EQ(LP_OK, lp_play(player));
    ASSERT_TRUE(seen.WaitForEnd());
    lp_close(player);

    // Six records give six calls, also for the one with neither video nor audio.
    ASSERT_EQ(records.size(), seen.frames.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const lp_frame_info& info = seen.frames[i];
        const fixtures::FrameRecord& record = records[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(record.keyFrame == 1 ? 1 : 0, info.key_frame);
        EXPECT_EQ(record.videoParam1, info.video_param1);
        EXPECT_EQ(record.videoParam2, info.video_param2);
        EXPECT_EQ(record.videoParam3, info.video_param3);
        EXPECT_EQ(record.timeSec, info.time_sec);
        EXPECT_EQ(record.timeMs, info.time_ms);
        EXPECT_EQ(0, info.section_no);  // one section: frames are not numbered
        EXPECT_EQ(static_cast<int32_t>(record.video.size()), info.video_length);
        EXPECT_EQ(static_cast<int32_t>(record.audio.size()), info.audio_length);
        // Both payloads come in one buffer, video first: the first record gives 300 + 40 = 340
        // bytes, and the two lengths tell where to split it.
        std::vector<std::uint8_t> payload = record.video;
        payload.insert(payload.end(), record.audio.begin(), record.audio.end());
        EXPECT_EQ(payload, seen.payloads[i]);
    }
}

// The record callback adds where each record lies; registering it replaces
// the frame callback, which then sees nothing.
TEST_F(CallbackRegistrationTest, TheRecordCallbackAddsEachRecordsFileOffset) {
    const std::vector<fixtures::FrameRecord> records = {
        Record(0, 1, 300, 40), Record(1, 0, 120, 40),  Record(2, 2, 90, 0),
        Record(3, 1, 0, 40),   Record(4, 1, 40000, 0), Record(5, 0, 64, 16)};
    fixtures::Layout layout;
    lp_player* player = Open(records, &layout);
    Seen replaced;
    Seen seen;
    ASSERT_EQ(LP_OK, lp_set_frame_callback(player, OnFrame, &replaced));
    // No callback is an error here, while the progress callback accepts nullptr as a way to clear
    // it.
    ASSERT_EQ(LP_ERR_INVALID_ARG, lp_set_frame_record_callback(player, nullptr, nullptr));
    ASSERT_EQ(LP_OK, lp_set_frame_record_callback(player, OnRecord, &seen));
    ASSERT_EQ(LP_OK, lp_set_progress_callback(player, OnProgress, &seen));
    ASSERT_EQ(LP_OK, lp_play(player));
    ASSERT_TRUE(seen.WaitForEnd());
    lp_close(player);

    EXPECT_TRUE(replaced.frames.empty());
    ASSERT_EQ(records.size(), seen.frames.size());
    ASSERT_EQ(records.size(), seen.offsets.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        // The offsets reported are held against those the writer noted while it built the file, so
        // the two are found independently.
        EXPECT_EQ(static_cast<std::int64_t>(layout.frameOffsets[i]), seen.offsets[i]);
        EXPECT_EQ(records[i].keyFrame == 1 ? 1 : 0, seen.frames[i].key_frame);
        EXPECT_EQ(records[i].timeMs, seen.frames[i].time_ms);
    }
}

// Needs no recording and so no fixture. The missing handle has a code of its own, apart from the
// one for a missing callback.
TEST(FrameRecordCallbackTest, ANullHandleIsNotReady) {
    EXPECT_EQ(LP_ERR_NOT_READY, lp_set_frame_record_callback(nullptr, OnRecord, nullptr));
}

}  // namespace

// Closes its own handle from inside the callback, once, and plays on.
struct CloseFromInside {
    Seen seen;
    lp_player* player = nullptr;
    // Set on the worker thread and read by the test's thread, hence atomic.
    std::atomic<bool> tried{false};
    // Still a handle after the refused close: a query answers.
    std::atomic<int32_t> queryAfter{LP_FAILED};

    void Try() {
        // exchange returns the earlier value, so only the first call goes on to close, however
        // many reports follow.
        if (tried.exchange(true)) return;
        lp_close(player);
        int64_t start = 0;
        int64_t end = 0;
        int32_t count = 0;
        // Uses the handle right after the refused close. queryAfter starts as LP_FAILED, so LP_OK
        // can come only from this call.
        queryAfter = lp_get_file_info(player, &start, &end, &count);
    }
};

void LP_CALL ProgressThatCloses(int32_t state, int64_t time, void* user) {
    auto& test = *static_cast<CloseFromInside*>(user);
    // Runs before the report is recorded, so the query's result is stored by the time the test is
    // told of the end.
    test.Try();
    OnProgress(state, time, &test.seen);
}

void LP_CALL FrameThatCloses(const lp_frame_info* info, const uint8_t* data, int32_t length,
                             void* user) {
    auto& test = *static_cast<CloseFromInside*>(user);
    test.Try();
    OnFrame(info, data, length, &test.seen);
}

TEST_F(CallbackRegistrationTest, ClosingFromInsideACallbackIsRefusedAndTheHandleStaysUsable) {
    // Each round writes the recording again and opens a new handle. One of the two callbacks tries
    // to close and the other only records, so frames and the end are counted either way.
    for (const bool fromFrame : {false, true}) {
        SCOPED_TRACE(fromFrame ? "frame callback" : "progress callback");
        lp_player* player = Open(Records(20));
        CloseFromInside test;
        test.player = player;
        if (fromFrame) {
            ASSERT_EQ(LP_OK, lp_set_frame_callback(player, FrameThatCloses, &test));
            ASSERT_EQ(LP_OK, lp_set_progress_callback(player, OnProgress, &test.seen));
        } else {
            ASSERT_EQ(LP_OK, lp_set_frame_callback(player, OnFrame, &test.seen));
            ASSERT_EQ(LP_OK, lp_set_progress_callback(player, ProgressThatCloses, &test));
        }
        ASSERT_EQ(LP_OK, lp_play(player));
        ASSERT_TRUE(test.seen.WaitForEnd());
        EXPECT_TRUE(test.tried);
        EXPECT_EQ(LP_OK, test.queryAfter.load());
        // Every frame still played: the refused close stopped nothing.
        EXPECT_EQ(20U, test.seen.frames.size());
        // This close comes from the test's own thread and does take effect. It has to come before
        // `test` goes out of scope, as the callbacks point into it.
        lp_close(player);
    }
}

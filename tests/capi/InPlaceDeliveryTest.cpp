// The in-place frame callback against the copying one: on the samples, on
// recordings whose records of many sizes straddle the read buffer's edge, on
// records longer than the buffer, on damaged copies and on a file cut short
// while it is read, with seeks and single frames, both hand the same records
// (fields, offsets, bytes and the 64 zero bytes after them) and the same
// reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "DamagedCopy.h"
#include "LocalPlayerInterface.h"
#include "RecordingWriter.h"
#include "localplayer.h"

namespace {

using namespace std::chrono_literals;

// Generous: every case plays flat out in well under a second.
constexpr auto kWait = 60s;
// The second of the first record that Record() builds, and also the start of the one section in
// Chunked().
constexpr int32_t kT0 = 1330837567;
// The read buffer's size, which records straddle or exceed.
constexpr std::size_t kBufferBytes = 256 * 1024;
// The largest whole record built here, header and audio included: 2 MiB, eight times the read
// buffer.
constexpr std::size_t kMaxRecord = 0x200000;
constexpr std::size_t kHeader = fixtures::kFrameHeaderSize;

// A host's own copy of one callback call. The bytes are copied while the callback runs, so the two
// runs can be compared after both players are closed.
struct Delivery {
    lp_frame_record record;
    std::vector<uint8_t> data;
    std::vector<uint8_t> after;

    bool operator==(const Delivery& other) const {
        // Comparing the raw struct takes in any field added to it later. It works as long as the
        // record holds plain values: a pointer in it would differ between two equal runs.
        return std::memcmp(&record, &other.record, sizeof record) == 0 && data == other.data &&
               after == other.after;
    }
};

// What a host does inside the callback of the frame at this index.
using Action = std::function<void(lp_player* player, std::size_t index)>;

// Shared by the thread that runs Play and the callbacks. The mutex guards frames, progress, ends
// and videoFrames while the player is open. The player and the action are set before playback
// starts and only read by the callbacks, so they need no lock.
struct Played {
    std::mutex mutex;
    std::condition_variable changed;
    lp_player* player = nullptr;
    Action action;
    std::vector<Delivery> frames;
    std::vector<int64_t> progress;
    int ends = 0;
    std::size_t videoFrames = 0;
};

// Reads LP_FRAME_PADDING bytes beyond the given length, which both ways of delivery have to
// provide. The same function serves both, so a difference between two runs comes from the player
// and not from the host.
void LP_CALL OnRecord(const lp_frame_record* record, const uint8_t* data, int32_t length,
                      void* user) {
    auto& played = *static_cast<Played*>(user);
    Delivery delivery{
        *record, {data, data + length}, {data + length, data + length + LP_FRAME_PADDING}};
    std::size_t index = 0;
    {
        const std::lock_guard<std::mutex> lock(played.mutex);
        // Taken before the push, so the first record has index 0. It counts deliveries, not places
        // in the file: after a seek back it goes on rising.
        index = played.frames.size();
        played.frames.push_back(std::move(delivery));
        // Records without video bytes are kept but not counted here, since a single step in Play
        // waits for a video frame.
        if (record->frame.video_length > 0) ++played.videoFrames;
    }
    played.changed.notify_all();
    // Runs after the lock is released: an action may call into the player, and the callbacks that
    // this could set off take the same mutex, which is not recursive.
    if (played.action) played.action(played.player, index);
}

void LP_CALL OnProgress(int32_t state, int64_t time, void* user) {
    auto& played = *static_cast<Played*>(user);
    {
        const std::lock_guard<std::mutex> lock(played.mutex);
        if (state == LP_STATE_END) {
            // A count and not a flag, so that an end reported twice fails the check at the close
            // of Play.
            ++played.ends;
        } else {
            played.progress.push_back(time);
        }
    }
    played.changed.notify_all();
}

// FlatOut calls lp_play once and waits for the end; SingleFrames calls lp_play_one_frame again and
// again until the end is reported.
enum class Drive { FlatOut, SingleFrames };

// Plays the recording through one of the two callbacks.
void Play(const std::string& path, bool inPlace, Drive drive, const Action& action,
          Played& played) {
    ASSERT_EQ(LP_OK, lp_open(path.c_str(), &played.player));
    played.action = action;
    ASSERT_EQ(LP_OK, lp_init(played.player, 0));
    ASSERT_EQ(LP_OK, lp_set_progress_callback(played.player, OnProgress, &played));
    // Both setters have the same signature, so this choice is the only difference between a
    // copying and an in-place run.
    const auto set = inPlace ? lp_set_frame_record_callback_in_place : lp_set_frame_record_callback;
    ASSERT_EQ(LP_OK, set(played.player, OnRecord, &played));
    std::unique_lock<std::mutex> lock(played.mutex);
    if (drive == Drive::FlatOut) {
        // The lock is let go around calls into the player, because the callbacks need the mutex to
        // store what they get.
        lock.unlock();
        ASSERT_EQ(LP_OK, lp_play(played.player));
        lock.lock();
    }
    // One video frame per step; the steps after the last one reach the end.
    while (played.ends == 0) {
        // Read under the lock and before the step, so a frame that arrives before the wait begins
        // is not missed. With 4 frames counted, a fifth that comes at once makes the condition 5 >
        // 4 true on the first check.
        const std::size_t before = played.videoFrames;
        if (drive == Drive::SingleFrames) {
            lock.unlock();
            ASSERT_EQ(LP_OK, lp_play_one_frame(played.player));
            lock.lock();
        }
        // When playing flat out only the end satisfies this, so the loop runs once. A player that
        // stalls fails here after kWait instead of hanging the test.
        ASSERT_TRUE(played.changed.wait_for(lock, kWait, [&] {
            return played.ends > 0 || (drive == Drive::SingleFrames && played.videoFrames > before);
        }));
    }
    // Released before closing, so that a callback still under way can take the mutex and finish.
    lock.unlock();
    lp_close(played.player);
    // Checked after the close, so a second end reported between the loop and the close is counted
    // too.
    EXPECT_EQ(played.ends, 1);
}

// One recording and how to play it. The defaults give a plain run from start to end, so an entry
// names just what differs from that.
struct Case {
    Case(std::string caseName, std::string casePath, Drive howDriven = Drive::FlatOut,
         Action inCallback = {}, std::function<void()> beforeEach = {})
        : name(std::move(caseName)),
          path(std::move(casePath)),
          drive(howDriven),
          action(std::move(inCallback)),
          prepare(std::move(beforeEach)) {}

    std::string name;
    std::string path;
    Drive drive;
    Action action;
    // Before each of the two runs.
    std::function<void()> prepare;
};

// Builds record i at 25 records a second, 40 ms apart, with a key frame at the start of each
// second. Record 30 gets the time kT0 + 1 and 200 ms and is no key frame. The second argument of
// Payload changes with i and wraps at 256.
fixtures::FrameRecord Record(int i, std::size_t video, std::size_t audio) {
    fixtures::FrameRecord frame;
    frame.videoParam1 = 640;
    frame.videoParam2 = 480;
    frame.timeSec = kT0 + i / 25;
    frame.timeMs = static_cast<uint16_t>(i % 25 * 40);
    frame.keyFrame = i % 25 == 0 ? 1 : 0;
    frame.video = fixtures::Payload(video, static_cast<uint8_t>(i + 1));
    frame.audio = fixtures::Payload(audio, static_cast<uint8_t>(i + 2));
    return frame;
}

fixtures::Bytes Chunked(const std::vector<std::size_t>& videoBytes, std::size_t audioBytes) {
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{1, 4};
    recording.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
    for (std::size_t i = 0; i < videoBytes.size(); ++i) {
        recording.frames.push_back(Record(static_cast<int>(i), videoBytes[i], audioBytes));
    }
    // The section reaches past the last record, also when the last second is partly filled. With
    // 400 records the last one lies in second kT0 + 15 and the section's second value is kT0 + 17;
    // with 2 records it is kT0 + 1.
    recording.sections = {{kT0, kT0 + static_cast<int32_t>(videoBytes.size() / 25) + 1, 0, 0}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildChunked(recording);
}

// Tiny, middling and large records in a fixed random order: a few hundred
// of them end at every distance from the buffer's edge.
std::vector<std::size_t> ManySizes() {
    // The standard fixes the output of mt19937 for a given seed, so the sizes are the same on
    // every platform. Plain remainders are used below because the results of the standard
    // distributions may differ between libraries.
    std::mt19937 random(7);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 400; ++i) {
        switch (random() % 3) {
            case 0:
                // From 0 to 99 bytes: a size of 0 makes a record that carries audio alone.
                sizes.push_back(random() % 100);
                break;
            case 1:
                sizes.push_back(100 + random() % 5000);
                break;
            default:
                // From 5000 to 64999 bytes, so several of these fit in the buffer and one often
                // crosses its edge.
                sizes.push_back(5000 + random() % 60000);
                break;
        }
    }
    return sizes;
}

// Around the buffer's size, the padding's and the largest record's, each
// followed by a short record.
std::vector<std::size_t> AroundTheBuffer() {
    std::vector<std::size_t> sizes = {20};
    for (const std::size_t record :
         {kBufferBytes - 64, kBufferBytes - 1, kBufferBytes, kBufferBytes + 1, std::size_t{300000},
          kMaxRecord - 64, kMaxRecord}) {
        // Turns a whole record's length into its video length. The 320 has to equal the audio size
        // that the test passes to Chunked with this list: then 262144 - kHeader - 320 bytes of
        // video make a record of exactly 262144 bytes. With another audio size the records would
        // miss the edges they aim at.
        sizes.push_back(record - kHeader - 320);
        sizes.push_back(40);
    }
    return sizes;
}

class InPlaceDeliveryTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const fixtures::Bytes& bytes) {
        return m_dir.Write(name, bytes);
    }

    // Plays the case twice, copying first and in place second, each into a fresh Played, then
    // compares the two record by record.
    static void ExpectSame(const Case& c) {
        SCOPED_TRACE(c.name);
        Played copied;
        Played inPlace;
        if (c.prepare) c.prepare();
        ASSERT_NO_FATAL_FAILURE(Play(c.path, false, c.drive, c.action, copied));
        // Needed again, since the first run may have changed the file: the case that cuts it short
        // would otherwise start its second run on the cut file.
        if (c.prepare) c.prepare();
        ASSERT_NO_FATAL_FAILURE(Play(c.path, true, c.drive, c.action, inPlace));
        // Two empty runs would compare equal, so a case that delivers nothing has to fail here.
        EXPECT_FALSE(copied.frames.empty());
        // Fatal, because the loop below indexes both lists by the same number.
        ASSERT_EQ(inPlace.frames.size(), copied.frames.size());
        for (std::size_t i = 0; i < copied.frames.size(); ++i) {
            SCOPED_TRACE(i);
            // The comparison below covers the offset too; checked alone, it shows in the failure
            // message where the two runs part.
            EXPECT_EQ(inPlace.frames[i].record.file_offset, copied.frames[i].record.file_offset);
            EXPECT_TRUE(inPlace.frames[i] == copied.frames[i]);
            // Also after a record read in place of a longer one that was passed over.
            const std::vector<uint8_t> zeros(LP_FRAME_PADDING, 0);
            // Each side is held against zeros, since comparing them with each other would let
            // equal but nonzero bytes through.
            EXPECT_EQ(copied.frames[i].after, zeros);
            EXPECT_EQ(inPlace.frames[i].after, zeros);
        }
        EXPECT_EQ(inPlace.progress, copied.progress);
    }

    fixtures::TempDir m_dir;
};

TEST_F(InPlaceDeliveryTest, HandsWhatTheCopyingCallbackHands) {
    const fixtures::Bytes many = Chunked(ManySizes(), 160);
    const fixtures::Bytes twenty = Chunked(std::vector<std::size_t>(200, 20000), 320);
    const std::string cut = m_dir.Path("cut.qrd").string();
    // Set on the worker thread, read once the players are closed.
    std::atomic<bool> cutFailed{false};
    // Makes an action that seeks a single time: the index passes a given value once, even when a
    // seek back hands the same records again. At 25 records a second, record 30 lies 1 second in,
    // well before 12, and record 100 lies 4 seconds in, past 3.
    const auto seekOnce = [](std::size_t at, int32_t seconds) {
        return [at, seconds](lp_player* player, std::size_t index) {
            if (index == at) lp_seek(player, seconds);
        };
    };
    // The files are written while this list is built, except cut.qrd, which its case writes before
    // each run. Some actions refer to locals of this test, so the cases must not outlive it.
    std::vector<Case> cases = {
        {"records of many sizes", Write("many.qrd", many)},
        {"records of many sizes, frame by frame", Write("many.qrd", many), Drive::SingleFrames},
        {"records of many sizes, a seek forward", Write("many.qrd", many), Drive::FlatOut,
         seekOnce(30, 12)},
        {"records of many sizes, a seek back", Write("many.qrd", many), Drive::FlatOut,
         seekOnce(100, 3)},
        {"records around the buffer's size and the largest",
         Write("around.qrd", Chunked(AroundTheBuffer(), 320))},
        {"random bytes over records",
         Write("random.qrd", fixtures::Overwritten(many, 300000, 5000))},
        {"zeros over records", Write("zeros.qrd", fixtures::Zeroed(many, 900000, 70000))},
        {"flipped bits in a header", Write("flipped.qrd", fixtures::Flipped(many, 1500000, 24))},
        {"a block lost", Write("lost.qrd", fixtures::WithoutRange(many, 2000000, 4096))},
        {"bytes put in",
         Write("inserted.qrd", fixtures::WithInserted(many, 2500000, fixtures::RandomBytes(333)))},
        {"cut in a record", Write("truncated.qrd", fixtures::Truncated(many, many.size() - 999))},
        // Far beyond what either way has read by then.
        {"cut short while it is read", cut, Drive::FlatOut,
         [cut, &cutFailed](lp_player*, std::size_t index) {
             std::error_code failed;
             // A record here takes 20344 bytes: 20000 of video, 320 of audio and the header. The
             // cut leaves room for about 150 of the 200 records, while only four have been handed
             // out. The error_code overload keeps an exception from leaving the callback.
             if (index == 3) std::filesystem::resize_file(cut, 150 * 20344 + 5000, failed);
             if (failed) cutFailed = true;
         },
         [&] { Write("cut.qrd", twenty); }},
    };
#ifdef LOCALPLAYER_SAMPLES
    const std::string samples = LOCALPLAYER_SAMPLES;
    for (const char* name : {"/sample.qrd", "/sample.kt7", "/sample-h265.qrd"}) {
        cases.emplace_back(name, samples + name);
    }
    cases.emplace_back("sample.qrd, a seek back", samples + "/sample.qrd", Drive::FlatOut,
                       seekOnce(40, 1));
    cases.emplace_back("sample.kt7 frame by frame", samples + "/sample.kt7", Drive::SingleFrames);
#endif
    for (const Case& c : cases) ExpectSame(c);
    // If the file could not be cut, both runs would play it whole and agree, and the case would
    // prove nothing.
    EXPECT_FALSE(cutFailed);
}

TEST_F(InPlaceDeliveryTest, ANullCallbackOrHandleIsRefused) {
    lp_player* player = nullptr;
    const std::string path = Write("short.qrd", Chunked({100, 200}, 0));
    ASSERT_EQ(LP_OK, lp_open(path.c_str(), &player));
    // The player is open but not initialised, and the null callback is still reported as a bad
    // argument.
    EXPECT_EQ(LP_ERR_INVALID_ARG, lp_set_frame_record_callback_in_place(player, nullptr, nullptr));
    // The callback is valid here, so the null handle alone causes the refusal, with a different
    // code from the one above.
    EXPECT_EQ(LP_ERR_NOT_READY, lp_set_frame_record_callback_in_place(nullptr, OnRecord, nullptr));
    lp_close(player);
}

// What the class's send-frame callback receives, with the bytes after it.
struct ClassHost {
    // Guards ended alone. The frame callback fills infos and data without it; the test reads them
    // after PlayThroughTheClass has returned and its player is gone.
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::vector<std::vector<int>> infos;
    std::vector<std::vector<uint8_t>> data;

    static void OnFrame(_DECODEINFO* info, void* bytes, int length, void* user) {
        auto& host = *static_cast<ClassHost*>(user);
        const auto* begin = static_cast<const uint8_t*>(bytes);
        // The fields are compared as a list of numbers; a field left out of this list is not
        // compared between the two runs.
        host.infos.push_back({info->videoParam1, info->videoParam2, info->videoParam3,
                              info->videoLength, info->audioLength, info->timeSec, info->timeMs,
                              info->sectionNo});
        // The padding is kept in the same vector as the data, so one comparison covers both.
        host.data.emplace_back(begin, begin + length + LP_FRAME_PADDING);
    }
    static void OnProcess(PlayState state, long long, void* user) {
        auto& host = *static_cast<ClassHost*>(user);
        if (state != PLAYSTATE_END) return;
        {
            // Setting the flag under the lock keeps the wake-up from falling between the waiter's
            // check and its sleep.
            const std::lock_guard<std::mutex> lock(host.mutex);
            host.ended = true;
        }
        host.changed.notify_all();
    }
};

// The player lives only as long as this call, while the host belongs to the caller and so outlives
// the callbacks that point to it.
void PlayThroughTheClass(const std::string& path, bool inPlace, ClassHost& host) {
    LocalPlayerInterface player;
    ASSERT_EQ(PLAY_OK, player.Open(path.c_str()));
    player.SetProcessCallBack(&ClassHost::OnProcess, &host);
    ASSERT_TRUE(player.InitModel(false, false));
    ASSERT_EQ(PLAY_OK, inPlace ? player.SetSendFrameCallBackInPlace(&ClassHost::OnFrame, &host)
                               : player.SetSendFrameCallBack(&ClassHost::OnFrame, &host));
    ASSERT_EQ(PLAY_OK, player.Play());
    // Declared after the player and so released before the player is destroyed, which leaves the
    // mutex free for a callback still running then.
    std::unique_lock<std::mutex> lock(host.mutex);
    ASSERT_TRUE(host.changed.wait_for(lock, kWait, [&] { return host.ended; }));
}

TEST_F(InPlaceDeliveryTest, TheClassHandsTheSameFramesInPlace) {
    const std::string path =
        Write("damaged.qrd", fixtures::Overwritten(Chunked(ManySizes(), 160), 700000, 3000));
    ClassHost copied;
    ClassHost inPlace;
    ASSERT_NO_FATAL_FAILURE(PlayThroughTheClass(path, false, copied));
    ASSERT_NO_FATAL_FAILURE(PlayThroughTheClass(path, true, inPlace));
    EXPECT_FALSE(copied.infos.empty());
    EXPECT_EQ(inPlace.infos, copied.infos);
    // Not EXPECT_EQ, which would print the contents of the frames on a mismatch.
    EXPECT_TRUE(inPlace.data == copied.data);
}

}  // namespace

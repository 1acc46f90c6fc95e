#include "reader/KeyFrameIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Video frames 10 bytes long from 100 on, frame k at k seconds except frame
// 4 stamped back at 1 s; key frames at 2, 4 and 6.
void LearnSevenFrames(KeyFrameIndex& index) {
    index.CheckFileSize(1000);
    index.Start(5000, 110);
    std::int64_t largest = 0;
    for (int k = 1; k <= 7; ++k) {
        const std::int64_t elapsed = k == 4 ? 1000 : 1000 * k;
        largest = std::max(largest, elapsed);
        if (k % 2 == 0) index.AddKey({100 + 10 * k, elapsed, largest});
        index.Passed(110 + 10 * k, largest);
    }
}

// The landing as position and elapsed time, {-1, -1} when there is none.
std::pair<std::int64_t, std::int64_t> Landing(const KeyFrameIndex& index, std::int64_t target) {
    const KeyFrameEntry* key = index.Find(target).landing;
    if (key == nullptr) return {-1, -1};
    return {key->position, key->elapsed};
}

TEST(KeyFrameIndexTest, FindsTheFirstKeyFrameThatTheLargestTimeReachedTheTargetBy) {
    KeyFrameIndex index;
    LearnSevenFrames(index);
    ASSERT_EQ(index.Count(), 3u);
    EXPECT_EQ(index.ZeroPoint(), 5000);
    struct Case {
        std::int64_t target;
        std::int64_t position;
        std::int64_t elapsed;
    } const cases[] = {{1, 120, 2000},    {2000, 120, 2000}, {2001, 140, 1000},
                       {3000, 140, 1000}, {3001, 160, 6000}, {6000, 160, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Landing(index, c.target), std::make_pair(c.position, c.elapsed));
    }
}

TEST(KeyFrameIndexTest, SendsTargetsBeyondItsKeyFramesOnFromWhereTheWalkStopped) {
    KeyFrameIndex index;
    LearnSevenFrames(index);
    const KeyFrameIndex::Lookup beyond = index.Find(6001);
    EXPECT_EQ(beyond.landing, nullptr);
    EXPECT_TRUE(beyond.extends);
    EXPECT_EQ(beyond.from, 180);
    EXPECT_EQ(beyond.largest, 7000);
    EXPECT_EQ(index.End(), 180);
    EXPECT_EQ(index.EndLargest(), 7000);
    // The recording grew: what was learned stays and the walk goes on.
    index.CheckFileSize(2000);
    index.AddKey({180, 8000, 8000});
    index.Passed(190, 8000);
    EXPECT_EQ(Landing(index, 6001).first, 180);
    EXPECT_EQ(Landing(index, 2001).first, 140);
}

TEST(KeyFrameIndexTest, ForgetsEverythingWhenTheFileIsShorterOrItsSizeUnknown) {
    for (const std::int64_t size : {std::int64_t{999}, std::int64_t{-1}}) {
        SCOPED_TRACE(size);
        KeyFrameIndex index;
        LearnSevenFrames(index);
        index.CheckFileSize(1000);
        EXPECT_TRUE(index.Known());
        index.CheckFileSize(size);
        EXPECT_FALSE(index.Known());
        EXPECT_EQ(index.Count(), 0u);
        EXPECT_EQ(index.Find(1).landing, nullptr);
    }
}

// A recording as the walk sees it: video frames in file order.
struct Frame {
    std::int64_t position;
    std::int64_t elapsed;
    bool key;
};

// 1,000 frames 40 ms apart at 10 bytes each, every tenth a key frame, and
// every seventh stamped back by up to 9 s.
std::vector<Frame> Frames() {
    std::mt19937 random(17);
    std::vector<Frame> frames;
    for (int i = 1; i <= 1000; ++i) {
        std::int64_t elapsed = 40 * i;
        if (i % 7 == 0) elapsed -= static_cast<std::int64_t>(random() % 9000);
        frames.push_back({10 * i, elapsed, i % 10 == 0});
    }
    return frames;
}

// The walk over frames from the record at `from` on: the landing for
// target, or -1 past the last frame. index, when given, learns what the
// walk passes.
std::int64_t Walk(const std::vector<Frame>& frames, std::int64_t from, std::int64_t largest,
                  std::int64_t target, KeyFrameIndex* index) {
    for (const Frame& frame : frames) {
        if (frame.position < from) continue;
        largest = std::max(largest, frame.elapsed);
        if (index != nullptr) {
            if (frame.key) index->AddKey({frame.position, frame.elapsed, largest});
            index->Passed(frame.position + 10, largest);
        }
        if (frame.key && largest >= target) return frame.position;
    }
    return -1;
}

// As a seek uses it: a lookup, else the walk from where it says.
std::int64_t Seek(KeyFrameIndex& index, const std::vector<Frame>& frames, std::int64_t target) {
    const KeyFrameIndex::Lookup found = index.Find(target);
    if (found.landing != nullptr) return found.landing->position;
    return Walk(frames, found.from, found.largest, target, found.extends ? &index : nullptr);
}

TEST(KeyFrameIndexTest, LandsAsTheWalkFromTheStartWithinEveryLimit) {
    const std::vector<Frame> frames = Frames();
    // 100 key frames: limits that keep all of them, every second, every 16th.
    for (const std::size_t entries :
         {std::size_t{200}, std::size_t{100}, std::size_t{64}, std::size_t{7}, std::size_t{2}}) {
        for (const bool scrubbed : {false, true}) {
            SCOPED_TRACE(testing::Message() << entries << " entries, index filled "
                                            << (scrubbed ? "by seeks in order" : "at once"));
            KeyFrameIndex index;
            index.SetLimitBytes(entries * KeyFrameIndex::kEntryBytes);
            index.CheckFileSize(20000);
            index.Start(0, 0);
            if (!scrubbed) Walk(frames, 0, 0, 1 << 30, &index);
            for (std::int64_t target = 1; target <= 41000; target += 37) {
                SCOPED_TRACE(target);
                ASSERT_EQ(Seek(index, frames, target), Walk(frames, 0, 0, target, nullptr));
            }
            // The lookup without the lock holds what Find holds.
            for (std::int64_t target = 1; target <= 41000; target += 37) {
                const KeyFrameEntry* key = index.Find(target).landing;
                const std::optional<KeyFrameIndex::Held> held = index.Landing(target);
                ASSERT_EQ(held.has_value(), key != nullptr) << target;
                if (key != nullptr) {
                    EXPECT_EQ(held->key.position, key->position) << target;
                }
            }
            EXPECT_LE(index.Count(), entries);
            EXPECT_EQ(index.Stride() == 1, entries >= 100);
        }
    }
}

// One thread looks up while another forgets, walks, thins and adopts over
// and over, leaving each state for a few lookups: each answer is none or
// the landing of the walk from the start, never an entry torn by a change.
TEST(KeyFrameIndexTest, LooksUpWithoutTheLockBesideAWriter) {
    const std::vector<Frame> frames = Frames();
    std::vector<std::int64_t> landings(41001, -1);
    for (std::int64_t target = 1; target <= 41000; ++target) {
        landings[target] = Walk(frames, 0, 0, target, nullptr);
    }
    KeyFrameIndex whole;
    whole.CheckFileSize(20000);
    whole.Start(0, 0);
    Walk(frames, 0, 0, 1 << 30, &whole);
    // 100 key frames: walks past the 64th thin the entries.
    KeyFrameIndex index;
    index.SetLimitBytes(64 * KeyFrameIndex::kEntryBytes);
    std::atomic<int> lookups{0};
    std::atomic<int> rounds{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; !done.load(); rounds.store(++round)) {
            index.Reset();
            index.CheckFileSize(20000);
            if (round % 3 == 0) {
                index.Adopt(whole.Save());
            } else {
                index.Start(0, 0);
                Walk(frames, 0, 0, 1000 * (round % 41), &index);
            }
            const int until = lookups.load() + 50;
            while (lookups.load() < until && !done.load()) std::this_thread::yield();
        }
    });
    int answered = 0;
    for (std::int64_t i = 0; rounds.load() < 400; ++i) {
        const std::int64_t target = 1 + (i * 7919) % 41000;
        const std::optional<KeyFrameIndex::Held> held = index.Landing(target);
        lookups.fetch_add(1);
        if (!held.has_value()) continue;
        ++answered;
        // The writer ends with the loop, also on a failure.
        if (held->key.position != landings[target] || held->zeroPoint != 0) {
            ADD_FAILURE() << "target " << target << ": " << held->key.position;
            break;
        }
    }
    done.store(true);
    writer.join();
    EXPECT_GT(answered, 0);
}

TEST(KeyFrameIndexTest, ALowerLimitThinsWhatIsKnown) {
    const std::vector<Frame> frames = Frames();
    KeyFrameIndex index;
    index.CheckFileSize(20000);
    index.Start(0, 0);
    Walk(frames, 0, 0, 1 << 30, &index);
    ASSERT_EQ(index.Count(), 100u);
    index.SetLimitBytes(30 * KeyFrameIndex::kEntryBytes);
    EXPECT_EQ(index.Count(), 25u);
    EXPECT_EQ(index.Stride(), 4u);
    for (std::int64_t target = 1; target <= 41000; target += 101) {
        SCOPED_TRACE(target);
        ASSERT_EQ(Seek(index, frames, target), Walk(frames, 0, 0, target, nullptr));
    }
    // Below two entries the limit stays at two.
    index.SetLimitBytes(0);
    EXPECT_EQ(index.LimitEntries(), 2u);
    EXPECT_LE(index.Count(), 2u);
}

// What a walk never leaves, as a damaged or crafted cache file may hold it.
TEST(KeyFrameIndexTest, AdoptsOnlyWhatAWalkOfTheFileCanHaveLearned) {
    const KeyFrameIndex::Saved sound{
        5000, 200, 7000, 3, 1, {{120, 2000, 2000}, {140, 1000, 3000}, {160, 6000, 6000}}};
    const struct Case {
        const char* what;
        std::function<void(KeyFrameIndex::Saved&)> change;
    } cases[] = {
        {"a wider spacing without entries",
         [](KeyFrameIndex::Saved& s) { s.keys.clear(), s.keysPassed = 0, s.stride = 4; }},
        {"a spacing that is no power of two", [](KeyFrameIndex::Saved& s) { s.stride = 3; }},
        {"no spacing", [](KeyFrameIndex::Saved& s) { s.stride = 0; }},
        {"fewer entries than key frames passed", [](KeyFrameIndex::Saved& s) { s.keysPassed = 4; }},
        {"entries out of file order",
         [](KeyFrameIndex::Saved& s) { std::swap(s.keys[0].position, s.keys[1].position); }},
        {"a largest time that falls",
         [](KeyFrameIndex::Saved& s) { s.keys[2].largestElapsed = 1; }},
        {"an entry at the end", [](KeyFrameIndex::Saved& s) { s.end = 160; }},
        {"an end beyond the file", [](KeyFrameIndex::Saved& s) { s.end = 1001; }},
        {"an end time below the entries'", [](KeyFrameIndex::Saved& s) { s.endLargest = 10; }},
    };
    KeyFrameIndex index;
    index.CheckFileSize(1000);
    ASSERT_TRUE(index.Adopt(sound));
    EXPECT_EQ(Landing(index, 2001), std::make_pair(std::int64_t{140}, std::int64_t{1000}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyFrameIndex fresh;
        fresh.CheckFileSize(1000);
        KeyFrameIndex::Saved changed = sound;
        c.change(changed);
        EXPECT_FALSE(fresh.Adopt(changed));
        EXPECT_FALSE(fresh.Known());
    }
    // Nothing shorter than what is known replaces it.
    KeyFrameIndex::Saved shorter = sound;
    shorter.keys.pop_back();
    shorter.keysPassed = 2;
    shorter.end = 150;
    EXPECT_FALSE(index.Adopt(shorter));
    EXPECT_EQ(index.End(), 200);
}

}  // namespace

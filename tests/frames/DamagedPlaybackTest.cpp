// Damaged copies of a recording through the exported interface: playback and
// seeking go on at the next sound record, every intact frame arrives whole
// with its own time, and the end is reported once.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DamagedCopy.h"
#include "FrameTestSupport.h"
#include "PlaybackSupport.h"
#include "RecordingWriter.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;

// 2024-01-15 08:00:00 UTC.
constexpr int32_t kStart = 1705305600;
constexpr size_t kFrames = 40;
constexpr size_t kPerSecond = 4;

// Ten seconds, four frames a second, a key frame at every whole second.
std::vector<FrameRecord> Frames() {
    std::vector<FrameRecord> frames;
    for (size_t i = 0; i < kFrames; ++i) {
        FrameRecord frame;
        frame.videoParam1 = 640;
        frame.videoParam2 = 360;
        frame.videoParam3 = 25;
        frame.timeSec = kStart + static_cast<int32_t>(i / kPerSecond);
        frame.timeMs = static_cast<uint16_t>(i % kPerSecond * 250);
        frame.keyFrame = i % kPerSecond == 0 ? 1 : 0;
        frame.video = fixtures::Payload(200 + i * 37 % 300, static_cast<uint8_t>(i));
        frame.audio = fixtures::Payload(64, static_cast<uint8_t>(i + 0x80));
        frames.push_back(frame);
    }
    return frames;
}

Bytes Build(bool chunked, fixtures::Layout& layout) {
    const std::vector<fixtures::Section> sections = {{kStart, kStart + 9, 0}};
    if (chunked) {
        fixtures::ChunkedRecording r;
        r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
        r.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 10);
        r.video = fixtures::VideoInfo{2, 1};
        r.sections = sections;
        r.frames = Frames();
        r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        return fixtures::BuildChunked(r, &layout);
    }
    fixtures::IndexedRecording r;
    r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    r.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 10);
    r.encoderType = 1;
    r.sections = sections;
    r.frames = Frames();
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return fixtures::BuildIndexed(r, &layout);
}

struct DamageCase {
    const char* name;
    std::function<Bytes(const Bytes&, const fixtures::Layout&)> damage;
    // The records that do not come back.
    std::set<size_t> lost;
    // Records that come back with their own header but bytes of the damage.
    std::set<size_t> mangled = {};
};

std::vector<DamageCase> Cases() {
    const auto at = [](const fixtures::Layout& l, size_t record) { return l.frameOffsets[record]; };
    return {
        {"the header of record 10 overwritten",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::Overwritten(b, at(l, 10), 24);
         },
         {10}},
        {"the header of record 10 zeroed",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::Zeroed(b, at(l, 10), 24);
         },
         {10}},
        {"records 10 and 11 zeroed",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::Zeroed(b, at(l, 10), at(l, 12) - at(l, 10));
         },
         {10, 11}},
        // Record 10's header is whole and claims fewer bytes than follow it.
        {"a block missing from inside record 10 to inside record 12",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::WithoutRange(b, at(l, 10) + 100, at(l, 12) - at(l, 10));
         },
         {11, 12},
         {10}},
        // Record 10's length runs over record 12, which begins inside it,
        // and what follows it is no record: record 12 comes in its place.
        {"a block missing from inside record 10 to the end of record 11",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::WithoutRange(b, at(l, 10) + 100, at(l, 12) - 50 - at(l, 10) - 100);
         },
         {10, 11}},
        // Only the first bytes of record 10's header survive: a record
        // without payloads of 1970, far outside the recording's span.
        {"record 10 zeroed but for its header's first 10 bytes",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::Zeroed(b, at(l, 10) + 10, at(l, 11) - at(l, 10) - 10);
         },
         {10}},
        {"4 KiB of random bytes between records 10 and 11",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::WithInserted(b, at(l, 11), fixtures::RandomBytes(4096, 7));
         },
         {}},
        {"record 10 claims 1 MiB of video, beyond the file",
         [at](const Bytes& b, const fixtures::Layout& l) {
             Bytes copy = b;
             copy.PatchU32(at(l, 10) + 12, 0x100000);
             return copy;
         },
         {10}},
        {"the first record's header overwritten",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::Overwritten(b, at(l, 0), 24, 3);
         },
         {0}},
        {"the last record's header overwritten",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::Overwritten(b, at(l, kFrames - 1), 24, 5);
         },
         {kFrames - 1}},
        {"the copy cut off inside record 30",
         [at](const Bytes& b, const fixtures::Layout& l) {
             return fixtures::Truncated(b, at(l, 30) + 100);
         },
         {30, 31, 32, 33, 34, 35, 36, 37, 38, 39}},
    };
}

std::vector<size_t> Intact(const std::set<size_t>& lost) {
    std::vector<size_t> records;
    for (size_t i = 0; i < kFrames; ++i) {
        if (lost.count(i) == 0) records.push_back(i);
    }
    return records;
}

long long Milliseconds(const FrameRecord& frame) {
    return static_cast<long long>(frame.timeSec) * 1000 + frame.timeMs;
}

// Where a seek to `seconds` lands among the intact records: the first key
// frame at or after that time counted from the first of them.
std::optional<size_t> Landing(const std::vector<size_t>& intact, int seconds) {
    const std::vector<FrameRecord> frames = Frames();
    const long long target = Milliseconds(frames[intact.front()]) + seconds * 1000LL;
    for (size_t record : intact) {
        if (Milliseconds(frames[record]) >= target && frames[record].keyFrame == 1) return record;
    }
    return std::nullopt;
}

class DamagedPlaybackTest : public ::testing::TestWithParam<bool> {
protected:
    // Plays the damaged copy, after a seek when asked, to the send-frame
    // callback, and checks that exactly the expected records arrive whole.
    void PlayAndExpect(const Bytes& copy, std::optional<int> seek,
                       const std::vector<size_t>& expected, const std::set<size_t>& mangled = {}) {
        const std::string path = m_dir.Write(GetParam() ? "damaged.qrd" : "damaged.kt7", copy);
        frametests::Host host;
        {
            LocalPlayerInterface player;
            ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
            player.SetProcessCallBack(&frametests::Host::OnProcess, &host);
            ASSERT_TRUE(player.InitModel(false, false));
            ASSERT_EQ(player.SetSendFrameCallBack(&frametests::Host::OnSendFrame, &host), PLAY_OK);
            if (seek) {
                ASSERT_TRUE(player.Seek(*seek));
            }
            ASSERT_EQ(player.Play(), PLAY_OK);
            ASSERT_TRUE(host.WaitForEnd());
        }

        const std::vector<FrameRecord> frames = Frames();
        const std::vector<frametests::SentFrame> sent = host.Frames();
        ASSERT_EQ(sent.size(), expected.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(expected[i]));
            const FrameRecord& frame = frames[expected[i]];
            EXPECT_EQ(sent[i].info.timeSec, frame.timeSec);
            EXPECT_EQ(sent[i].info.timeMs, frame.timeMs);
            std::vector<uint8_t> payloads = frame.video;
            payloads.insert(payloads.end(), frame.audio.begin(), frame.audio.end());
            if (mangled.count(expected[i]) == 0) {
                EXPECT_TRUE(frametests::SameBytes(sent[i].data, payloads));
            }
        }
        EXPECT_EQ(host.Progress().size(), expected.size());
        EXPECT_EQ(host.Ends(), 1u);
    }

    fixtures::TempDir m_dir;
};

TEST_P(DamagedPlaybackTest, PlaysEveryIntactRecordPastTheDamage) {
    for (const DamageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        fixtures::Layout layout;
        const Bytes copy = c.damage(Build(GetParam(), layout), layout);
        ASSERT_NO_FATAL_FAILURE(PlayAndExpect(copy, std::nullopt, Intact(c.lost), c.mangled));
    }
}

// A seek crosses a damaged span as playback does, and lands where a seek
// over the intact records alone would.
TEST_P(DamagedPlaybackTest, SeeksAcrossTheDamage) {
    for (const DamageCase& c : Cases()) {
        for (const int seconds : {3, 5}) {
            SCOPED_TRACE(std::string(c.name) + ", seek to " + std::to_string(seconds));
            fixtures::Layout layout;
            const Bytes copy = c.damage(Build(GetParam(), layout), layout);
            const std::vector<size_t> intact = Intact(c.lost);
            const std::optional<size_t> landing = Landing(intact, seconds);
            if (!landing) continue;
            std::vector<size_t> expected;
            for (size_t record : intact) {
                if (record >= *landing) expected.push_back(record);
            }
            ASSERT_NO_FATAL_FAILURE(PlayAndExpect(copy, seconds, expected, c.mangled));
        }
    }
}

// The sound copy plays exactly as it always has.
TEST_P(DamagedPlaybackTest, ASoundCopyPlaysEveryRecord) {
    fixtures::Layout layout;
    ASSERT_NO_FATAL_FAILURE(PlayAndExpect(Build(GetParam(), layout), std::nullopt, Intact({})));
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedPlaybackTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Chunked" : "Indexed"; });

}  // namespace

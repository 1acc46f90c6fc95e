// The seek index learned from the record index's run against the one the
// stream's own walk builds: the same entries, the same end, whether learned
// from the first record or on from what an earlier walk kept, on steady
// recordings, with audio alone and too little video, with times that step
// backwards and past damage; and nothing learned where the stream's seeks
// start at another record.
#include "reader/KeyFrameLearner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DamagedCopy.h"
#include "FrameTestSupport.h"
#include "RecordingWriter.h"
#include "reader/KeyFrameCache.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fixtures::FrameRecord;

constexpr int32_t kT0 = 1'300'000'000;

// 40 ms apart from `from` on, a key frame every 25; `step` adds to every
// time from frame 300 on (a clock set back when negative).
std::vector<FrameRecord> Frames(int count, int stepMs = 0, bool sparse = false) {
    std::vector<FrameRecord> frames;
    for (int i = 0; i < count; ++i) {
        const int ms = i * 40 + (i >= 300 ? stepMs : 0);
        // Sparse: audio alone, too little video to count and key frames
        // flagged otherwise than 1 between the frames.
        const bool audio = sparse && i % 9 == 4;
        const std::size_t video = audio ? 0 : sparse && i % 7 == 3 ? 40 : 600;
        const uint8_t key = i % 25 == 0 ? 1 : sparse && i % 25 == 12 ? 2 : 0;
        frames.push_back(frametests::Frame(kT0 + ms / 1000, video, audio ? 160 : 0, key,
                                           static_cast<uint16_t>(ms % 1000)));
    }
    return frames;
}

void ExpectSame(const KeyFrameIndex::Saved& learned, const KeyFrameIndex::Saved& walked) {
    EXPECT_EQ(learned.zeroPoint, walked.zeroPoint);
    EXPECT_EQ(learned.end, walked.end);
    EXPECT_EQ(learned.endLargest, walked.endLargest);
    EXPECT_EQ(learned.keysPassed, walked.keysPassed);
    EXPECT_EQ(learned.stride, walked.stride);
    ASSERT_EQ(learned.keys.size(), walked.keys.size());
    for (std::size_t i = 0; i < learned.keys.size(); ++i) {
        EXPECT_EQ(learned.keys[i].position, walked.keys[i].position) << i;
        EXPECT_EQ(learned.keys[i].elapsed, walked.keys[i].elapsed) << i;
        EXPECT_EQ(learned.keys[i].largestElapsed, walked.keys[i].largestElapsed) << i;
    }
}

class KeyFrameLearnerTest : public ::testing::Test {
protected:
    // What the stream's walk of `frames` video frames (all: -1) keeps.
    std::optional<KeyFrameIndex::Saved> Walked(const std::string& path, int frames = -1) {
        const std::string cache = (m_dir.Root() / ("cache" + std::to_string(m_caches++))).string();
        {
            ZEB_FileStream stream;
            if (!stream.OpenFile(path.c_str())) return std::nullopt;
            stream.UseKeyFrameCache(cache);
            if (frames < 0) {
                while (stream.ExtendKeyFrames(100)) {
                }
            } else {
                stream.ExtendKeyFrames(frames);
            }
            stream.SaveKeyFrames();
        }
        BaseFile_IO file;
        if (!file.Open(path.c_str())) return std::nullopt;
        return KeyFrameCache(cache, path).Load(file);
    }

    static KeyFrameLearner LearnedFrom(KeyFrameLearner learner, const std::string& path) {
        RecordIndex index(path);
        while (const auto r = index.Next()) learner.Pass(*r);
        return learner;
    }

    fixtures::TempDir m_dir;
    int m_caches = 0;
};

TEST_F(KeyFrameLearnerTest, LearnsWhatTheStreamsWalkBuilds) {
    const fixtures::Bytes steady = fixtures::BuildIndexed(frametests::OneSection(Frames(1500)));
    std::vector<FrameRecord> audioFirst = Frames(1000);
    audioFirst.insert(audioFirst.begin(), frametests::Frame(kT0, 0, 320));
    const struct {
        const char* name;
        fixtures::Bytes bytes;
    } cases[] = {
        {"steady", steady},
        {"sparse", fixtures::BuildIndexed(frametests::OneSection(Frames(1500, 0, true)))},
        {"clock_back", fixtures::BuildIndexed(frametests::OneSection(Frames(1500, -30000)))},
        {"clock_forward", fixtures::BuildIndexed(frametests::OneSection(Frames(1500, 90000)))},
        {"audio_first", fixtures::BuildIndexed(frametests::OneSection(audioFirst))},
        {"damaged", fixtures::Overwritten(steady, 400'000, 3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.Write(std::string(c.name) + ".kt7", c.bytes);
        const std::optional<KeyFrameIndex::Saved> walked = Walked(path);
        ASSERT_TRUE(walked);
        RecordIndex index(path);
        const KeyFrameLearner learned = LearnedFrom(KeyFrameLearner(index), path);
        ASSERT_TRUE(learned.Learned());
        ExpectSame(learned.Save(), *walked);
        // On from what a walk of the first frames kept.
        for (const int frames : {1, 30, 700}) {
            SCOPED_TRACE(frames);
            std::optional<KeyFrameIndex::Saved> kept = Walked(path, frames);
            ASSERT_TRUE(kept);
            const KeyFrameLearner goneOn =
                LearnedFrom(KeyFrameLearner(*kept, index.FileSize()), path);
            ASSERT_TRUE(goneOn.Learned());
            ExpectSame(goneOn.Save(), *walked);
        }
        // What reaches the end already learns nothing more.
        EXPECT_FALSE(LearnedFrom(KeyFrameLearner(*walked, index.FileSize()), path).Learned());
    }
}

// The stream's seeks start at the earliest section that begins at a record:
// where that is not the first record, the run from the first record is not
// the walk the stream makes, and nothing is learned or kept.
TEST_F(KeyFrameLearnerTest, LearnsNothingWhereTheSeeksStartElsewhere) {
    fixtures::IndexedRecording recording = frametests::OneSection(Frames(600));
    recording.sections = {frametests::Everything(), frametests::Everything()};
    fixtures::Layout layout;
    fixtures::BuildIndexed(recording, &layout);
    recording.offsets = fixtures::SectionOffsets::AsGiven;
    recording.sections[0].fileOffset = static_cast<int32_t>(layout.frameOffsets[100]);
    recording.sections[1].fileOffset = static_cast<int32_t>(layout.frameOffsets[200]);
    const std::string path = m_dir.Write("later.kt7", fixtures::BuildIndexed(recording));
    RecordIndex index(path);
    const KeyFrameLearner learned = LearnedFrom(KeyFrameLearner(index), path);
    EXPECT_FALSE(learned.Learned());
    EXPECT_FALSE(learned.Keep((m_dir.Root() / "cache").string(), path));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Root() / "cache"));
}

}  // namespace

/*
 * Tests how stored records are turned into an export plan and how payload bytes and audio
 * parameters are mapped to codecs. The plan tests build records from millisecond offsets to a
 * fixed UTC second, pass them to PlanExport with section spans and options, and check times,
 * durations, chapters and counts. The payload tests need no clock and run tables of inputs through
 * ProbeVideoCodec and ResolveAudioFormat. Expected plan times count from the first record kept,
 * while firstUnixMs and lastUnixMs stay absolute.
 */
#include "ExportPlan.h"

#include <gtest/gtest.h>

#include "CommandError.h"
#include "PayloadFormat.h"
#include "ScopedTimeZone.h"

namespace localplayer {
namespace {

// 2024-01-15 08:00:00 UTC.
constexpr long long kT = 1705305600;

// Splits an offset from kT into whole seconds and the rest, so 4250 becomes kT + 4 and 250 ms.
// Offsets must not be negative, or the remainder would be negative too. The default video length
// is well above the 50 bytes a key frame needs, so only tests that pass a smaller one touch that
// limit.
RecordInfo Record(long long ms, bool key, std::int64_t video = 1000, std::int64_t audio = 0) {
    RecordInfo r;
    r.timeSec = static_cast<int>(kT + ms / 1000);
    r.timeMs = static_cast<int>(ms % 1000);
    r.videoLength = video;
    r.audioLength = audio;
    r.keyFrame = key;
    return r;
}

// Two sections of 1 s at 4 frames a second, a key frame each half second,
// and 3 s between them.
std::vector<RecordInfo> TwoSections() {
    std::vector<RecordInfo> records;
    for (long long ms : {0, 250, 500, 750, 4000, 4250, 4500, 4750}) {
        records.push_back(Record(ms, ms % 500 == 0, 1000, 80));
    }
    return records;
}

// The bounds are whole seconds, so a section whose frames run from 0 to 750 ms begins and ends in
// the same second, and its title shows that time twice.
const std::vector<SectionSpan> kSections = {{1, kT, kT}, {2, kT + 4, kT + 4}};

std::vector<long long> Times(const ExportPlan& plan) {
    std::vector<long long> times;
    for (const PlannedRecord& p : plan.records) {
        times.push_back(p.timeMs);
    }
    return times;
}

class ExportPlanTest : public ::testing::Test {
    // Each test gets its own fixture, so the zone is in force for the whole test body. The
    // expected chapter titles are UTC clock times and would differ under another zone.
    testsupport::ScopedTimeZone m_zone{testsupport::kUtc};
};

TEST_F(ExportPlanTest, KeepsOrClosesTheGapAndMakesAChapterASection) {
    const ExportPlan kept = PlanExport("r.qrd", TwoSections(), kSections, {});
    EXPECT_EQ(Times(kept), (std::vector<long long>{0, 250, 500, 750, 4000, 4250, 4500, 4750}));
    EXPECT_EQ(kept.records[3].durationMs, 3250) << "the last picture shows through the gap";
    // No record follows the last one, so its length repeats the step before it, 4750 - 4500.
    EXPECT_EQ(kept.records.back().durationMs, 250);
    EXPECT_EQ(kept.durationMs, 5000);
    EXPECT_EQ(kept.videoFrames, 8);
    EXPECT_EQ(kept.audioBytes, 640);
    // An assert, not an expect, because the lines below index the chapters and must not run on a
    // shorter list.
    ASSERT_EQ(kept.chapters.size(), 2u);
    EXPECT_EQ(kept.chapters[0].startMs, 0);
    // The chapter ends one frame step after its last picture, 750 + 250, although that picture
    // itself stays up until 4000.
    EXPECT_EQ(kept.chapters[0].endMs, 1000);
    EXPECT_EQ(kept.chapters[1].startMs, 4000);
    EXPECT_EQ(kept.chapters[1].endMs, 5000);
    EXPECT_EQ(kept.chapters[0].title, "2024-01-15 08:00:00 - 08:00:00");

    // The third option closes the gap: the second section moves from 4000 to 1000, where the first
    // one ends, and the total drops from 5000 to 2000.
    const ExportPlan closed = PlanExport("r.qrd", TwoSections(), kSections, {{}, {}, true, {}});
    EXPECT_EQ(Times(closed), (std::vector<long long>{0, 250, 500, 750, 1000, 1250, 1500, 1750}));
    EXPECT_EQ(closed.durationMs, 2000);
    ASSERT_EQ(closed.chapters.size(), 2u);
    EXPECT_EQ(closed.chapters[1].startMs, 1000);
    EXPECT_EQ(closed.chapters[1].title, "2024-01-15 08:00:04 - 08:00:04");
}

TEST_F(ExportPlanTest, StartsAtTheLastKeyFrameAtOrBeforeTheStart) {
    const long long t0 = kT * 1000;
    const struct {
        std::optional<long long> from;
        std::optional<long long> end;
        long long firstMs;  // from t0
        size_t count;
    } cases[] = {
        {t0 + 500, {}, 500, 6},           // on a key frame
        {t0 + 750, {}, 500, 6},           // just after one
        {t0 + 2000, {}, 500, 6},          // in the gap
        {t0 + 4600, t0 + 4750, 4500, 1},  // the end leaves out its own frame
        {{}, t0 + 300, 0, 2},
    };
    for (const auto& c : cases) {
        const ExportPlan plan =
            PlanExport("r.qrd", TwoSections(), kSections, {c.from, c.end, false, {}});
        EXPECT_EQ(plan.firstUnixMs - t0, c.firstMs);
        // With a start of 2000 the plan goes back to the key frame at 500 and keeps 500, 750 and
        // the four frames of the second section, six in all.
        EXPECT_EQ(plan.records.size(), c.count);
        EXPECT_EQ(plan.records.front().timeMs, 0);
    }
}

TEST_F(ExportPlanTest, LeavesOutFramesBeforeTheFirstKeyFrameAndKeepsTimesRising) {
    std::vector<RecordInfo> records = {
        Record(0, false),   Record(40, false),  Record(80, true),          Record(120, false),
        Record(120, false), Record(100, false), Record(160, false, 0, 320)};
    const ExportPlan plan = PlanExport("r.qrd", records, {}, {});
    EXPECT_EQ(plan.framesBeforeKey, 2);
    // Counted from the key frame at 80, the raw times are 0, 40, 40, 20 and 80. A time that
    // doesn't rise is set 1 ms after the one before, giving 41 and 42, and 80 is again its true
    // offset.
    EXPECT_EQ(Times(plan), (std::vector<long long>{0, 40, 41, 42, 80}));
    // The last record holds only audio, so it is in the plan but not among the video frames.
    EXPECT_EQ(plan.videoFrames, 4);
    EXPECT_EQ(plan.chapters.size(), 1u);
    EXPECT_THROW(PlanExport("r.qrd", {Record(0, false)}, {}, {}), CommandError);
    // A key frame needs 50 bytes of video to be one the player seeks to.
    EXPECT_THROW(PlanExport("r.qrd", {Record(0, true, 49)}, {}, {}), CommandError);
    // The end is exclusive, so an end equal to the first frame's time leaves nothing to export.
    EXPECT_THROW(PlanExport("r.qrd", TwoSections(), kSections, {{}, kT * 1000, false, {}}),
                 CommandError);
}

// The start is the last key frame at or before --from in the order of the
// run, which after times that step backwards may come late in the file.
TEST_F(ExportPlanTest, StartsAtALaterKeyFrameWhenTheTimesStepBackwards) {
    const std::vector<RecordInfo> records = {Record(1000, true), Record(1250, false),
                                             Record(1500, true), Record(1750, false),
                                             Record(500, true),  Record(750, false),
                                             Record(2000, false)};
    const long long t0 = kT * 1000;
    const ExportPlan late = PlanExport("r.qrd", records, {}, {t0 + 600, {}, false, {}});
    // Of the key frames at 1000, 1500 and 500, only the last is at or before 600, so the four
    // records ahead of it in the file are left out.
    EXPECT_EQ(late.firstUnixMs - t0, 500);
    EXPECT_EQ(late.lastUnixMs - t0, 2000);
    EXPECT_EQ(late.framesBeforeKey, 4);
    EXPECT_EQ(Times(late), (std::vector<long long>{0, 250, 1500}));
    EXPECT_EQ(late.records[1].durationMs, 1250);
    // The last picture starts at 1500 and repeats the step before it, 2000 - 750 = 1250.
    EXPECT_EQ(late.durationMs, 2750);
    ASSERT_EQ(late.chapters.size(), 1u);
    EXPECT_EQ(late.chapters[0].endMs, 2750);

    // Before every key frame's time: the first key frame, and the pictures
    // that step back placed just after the one before.
    const ExportPlan first = PlanExport("r.qrd", records, {}, {t0 + 400, {}, false, {}});
    EXPECT_EQ(first.firstUnixMs - t0, 1000);
    EXPECT_EQ(first.framesBeforeKey, 0);
    EXPECT_EQ(Times(first), (std::vector<long long>{0, 250, 500, 750, 751, 752, 1000}));
    // The last step comes from the recorded times, 2000 - 750 = 1250, not from the adjusted 1000 -
    // 752, so the total is 1000 + 1250.
    EXPECT_EQ(first.durationMs, 2250);
}

TEST(PayloadFormatTest, ProbesTheVideoCodecFromThePayload) {
    // Start codes of three and four bytes both occur. H.264 keeps the NAL type in the low five
    // bits, so 0x67 gives 7, an SPS; H.265 keeps it in the six bits below the top one, so 0x40
    // gives 32, a VPS.
    const struct {
        std::vector<unsigned char> bytes;
        std::optional<VideoCodec> codec;
    } cases[] = {
        {{0, 0, 0, 1, 0x67, 0x42, 0, 0x1e}, VideoCodec::H264},                    // SPS
        {{0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x65, 0x88}, VideoCodec::H264},           // AUD, IDR
        {{0, 0, 0, 1, 0x40, 0x01, 0x0c, 0x01}, VideoCodec::H265},                 // VPS
        {{0, 0, 0, 1, 0x46, 0x01, 0x50, 0, 0, 1, 0x26, 0x01}, VideoCodec::H265},  // AUD, IDR
        {{0xff, 0xd8, 0xff, 0xe0}, VideoCodec::MJPEG},
        {{0, 0, 0, 1, 0x41, 0x9a}, VideoCodec::H264},  // a slice of no key frame
        {{0, 0, 0, 1, 0x7c, 0x01}, std::nullopt},      // no NAL header of either
        {{1, 2, 3, 4, 5, 6}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProbeVideoCodec(c.bytes), c.codec);
    }
}

TEST(PayloadFormatTest, ReadsTheAudioParameters) {
    // Description values are format, rate, bits and channels. A missing description or zero values
    // fall back to 16-bit linear PCM at 8000 Hz with one channel. Formats 0 and 1 both give linear
    // PCM, and 8 bits turn format 1 into PcmU8.
    const struct {
        std::optional<AudioDescription> description;
        // Empty means the description must be refused; rate and channels are then not compared.
        std::optional<AudioCodec> codec;
        int rate;
        int channels;
    } cases[] = {
        {std::nullopt, AudioCodec::Pcm16, 8000, 1},
        {AudioDescription{0, 0, 0, 0}, AudioCodec::Pcm16, 8000, 1},
        {AudioDescription{0, 16000, 16, 2}, AudioCodec::Pcm16, 16000, 2},
        {AudioDescription{1, 8000, 16, 1}, AudioCodec::Pcm16, 8000, 1},
        {AudioDescription{1, 8000, 8, 1}, AudioCodec::PcmU8, 8000, 1},
        {AudioDescription{2, 8000, 8, 1}, AudioCodec::MuLaw, 8000, 1},
        {AudioDescription{3, 0, 8, 0}, AudioCodec::ALaw, 8000, 1},
        // What the decoder library plays, and no more: 0 bits mean 16 for
        // linear PCM, 1 to 2 channels, 1000 to 192000 Hz.
        {AudioDescription{1, 11025, 0, 2}, AudioCodec::Pcm16, 11025, 2},
        {AudioDescription{1, 8000, 24, 1}, std::nullopt, 0, 0},
        {AudioDescription{9, 8000, 16, 1}, std::nullopt, 0, 0},
        {AudioDescription{0, 8000, 16, 3}, std::nullopt, 0, 0},
        {AudioDescription{0, 500, 16, 1}, std::nullopt, 0, 0},
        {AudioDescription{0, 200000, 16, 1}, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        std::string why;
        const std::optional<AudioFormat> format = ResolveAudioFormat(c.description, why);
        // Stops the test on a mismatch, so that below a resolved format always has an expected
        // codec to dereference.
        ASSERT_EQ(format.has_value(), c.codec.has_value()) << why;
        if (format) {
            EXPECT_EQ(format->codec, *c.codec);
            EXPECT_EQ(format->rate, c.rate);
            EXPECT_EQ(format->channels, c.channels);
        } else {
            // A refusal must also give a reason through the out parameter.
            EXPECT_FALSE(why.empty());
        }
    }
}

}  // namespace
}  // namespace localplayer

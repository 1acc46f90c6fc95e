// Where each payload's samples go in an export, and which are left out.
#include "AudioTimeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace localplayer {
namespace {

// A payload as it is handed to the timeline, with the part of it expected back: samples skipped at
// its front, samples kept, and the time the kept ones start.
struct Payload {
    long long startMs;
    long long samples;
    AudioTimeline::Kept kept;
};

TEST(AudioTimelineTest, KeepsTheSoundInStepWithThePayloadsTimes) {
    const struct {
        const char* what;
        std::vector<Payload> payloads;
        long long trimmedMs;
    } cases[] = {
        {"payloads that fill their spacing", {{0, 800, {0, 800, 0}}, {100, 800, {0, 800, 100}}}, 0},
        {"an overlap within 40 ms stays", {{0, 1000, {0, 1000, 0}}, {100, 800, {0, 800, 100}}}, 0},
        {"a longer overlap is cut from the next payload's start",
         {{0, 2000, {0, 2000, 0}}, {100, 2000, {1200, 800, 250}}},
         150},
        {"a payload wholly overlapped goes",
         {{0, 4000, {0, 4000, 0}}, {100, 800, {800, 0, 200}}},
         100},
        {"nothing at or after the end",
         {{900, 1600, {0, 800, 900}}, {1000, 800, {0, 0, 1000}}},
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 8000 Hz; the last picture ends at 1 s.
        AudioTimeline timeline(8000, 1000);
        // Order matters, since each payload is placed against the sound kept before it. At 8
        // samples a millisecond, 2000 samples from 0 last until 250 ms, so a payload at 100
        // overlaps by 150 ms: 1200 samples go and 800 stay, from 250.
        for (const Payload& p : c.payloads) {
            const AudioTimeline::Kept kept = timeline.Place(p.startMs, p.samples);
            EXPECT_EQ(kept.skip, p.kept.skip) << p.startMs;
            EXPECT_EQ(kept.count, p.kept.count) << p.startMs;
            // A payload with nothing kept has no place in the export, so its start is not
            // compared.
            if (kept.count > 0) {
                EXPECT_EQ(kept.startMs, p.kept.startMs) << p.startMs;
            }
        }
        // Cuts at the end count too: the last case loses 100 ms of each payload.
        EXPECT_EQ(timeline.TrimmedMs(), c.trimmedMs);
    }
}

}  // namespace
}  // namespace localplayer

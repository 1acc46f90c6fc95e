// The pictures that two walks of a run plan, held against the search over
// the whole run that the picture taker made before, and the windows of
// records they keep, read on from the file wherever another is asked for.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "FrameStepper.h"
#include "LocalPlayerInterface.h"
#include "PicturePlan.h"
#include "PlaybackMonitor.h"
#include "RecordWindows.h"
#include "RecordingWriter.h"
#include "reader/RecordIndex.h"

namespace {

constexpr int32_t kT0 = 1'000'000'000;
constexpr long long kT0Ms = 1'000'000'000'000LL;

fixtures::FrameRecord At(int32_t sec, uint16_t ms, uint8_t keyFrame, std::size_t video = 60) {
    fixtures::FrameRecord f;
    f.timeSec = kT0 + sec;
    f.timeMs = ms;
    f.keyFrame = keyFrame;
    f.video.assign(video, static_cast<uint8_t>(sec));
    return f;
}

// Before the first key frame a record too small to count and one without
// video; key frames every second; times that step back at 4 s and at the
// last picture; a gap from 6 to 9 s.
std::string Recording(const fixtures::TempDir& dir) {
    fixtures::ChunkedRecording r;
    r.frames = {At(0, 0, 0, 20), At(0, 100, 0, 0)};
    for (int s = 0; s < 6; ++s) {
        for (int ms = 0; ms < 1000; ms += 250) {
            r.frames.push_back(At(s, static_cast<uint16_t>(ms), ms == 0 ? 1 : 0));
        }
    }
    r.frames.insert(r.frames.begin() + 20, At(3, 500, 0));  // back from 4.5 s
    for (int ms = 0; ms < 1000; ms += 250) {
        r.frames.push_back(At(9, static_cast<uint16_t>(ms), ms == 0 ? 1 : 0));
    }
    r.frames.push_back(At(9, 700, 0));     // the last picture lies before others
    r.frames.push_back(At(9, 900, 0, 0));  // audio alone at the end
    r.sections = {{kT0, kT0 + 10, 0, 0}};
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return dir.Write("plan.qrd", fixtures::BuildChunked(r));
}

void ExpectSame(const RecordInfo& a, const RecordInfo& b) {
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.TimeMs(), b.TimeMs());
    EXPECT_EQ(a.videoLength, b.videoLength);
    EXPECT_EQ(a.keyFrame, b.keyFrame);
}

// The pictures of the times as the search over the whole run found them.
struct Searched {
    std::vector<std::size_t> pictures;
    std::size_t end = 0;
};

Searched SearchWholeRun(const localplayer::FrameStepper& stepper,
                        const localplayer::PictureTimes& t) {
    const long long first = *stepper.FirstVideoMs();
    Searched found;
    for (long long at = t.from; at < t.end; at += t.step) {
        const auto picture = stepper.PictureAt(first + at);
        if (!picture || (!found.pictures.empty() && found.pictures.back() == *picture) ||
            (t.before && stepper.Record(*picture).TimeMs() >= *t.before)) {
            continue;
        }
        found.pictures.push_back(*picture);
    }
    found.end = stepper.PictureAt(first + t.end).value_or(stepper.Records());
    return found;
}

TEST(PicturePlanTest, FindsThePicturesTheSearchOverTheWholeRunFinds) {
    fixtures::TempDir dir;
    const std::string path = Recording(dir);
    const std::vector<RecordInfo> all = RecordIndex(path).ReadAll();
    localplayer::PlaybackMonitor monitor;
    LocalPlayerInterface player;
    const localplayer::FrameStepper whole(player, monitor, path, all);

    const localplayer::RunOutline outline = localplayer::OutlineRun(path);
    ASSERT_TRUE(outline.HasPicture());
    EXPECT_EQ(outline.records, all.size());
    EXPECT_EQ(outline.firstVideoMs, *whole.FirstVideoMs());
    EXPECT_EQ(outline.lastPicture, whole.LastPicture());
    EXPECT_EQ(outline.lastPictureMs, all[*whole.LastPicture()].TimeMs());

    const std::optional<long long> none;
    const localplayer::PictureTimes cases[] = {
        {0, 9751, 1000, none},             // a picture a second, across the gap
        {0, 9751, 250, none},              // every picture
        {0, 9751, 37, none},               // times between pictures
        {0, 9751, 610, none},              // sixteen over the run, as a sheet takes them
        {2400, 5200, 100, none},           // where the times step back
        {1000, 9751, 1000, kT0Ms + 5000},  // none at or after a range's end
        {-500, 1, 1000, none},             // before the first picture
        {9500, 9751, 100, none},           // past the last one: no end
        {4400, 4401, 1, none},             // one time, as a single picture takes it
    };
    for (const auto& times : cases) {
        SCOPED_TRACE(std::to_string(times.from) + " to " + std::to_string(times.end) + " by " +
                     std::to_string(times.step));
        const Searched searched = SearchWholeRun(whole, times);
        localplayer::PicturePlan plan = localplayer::PlanPictures(path, outline, times);
        EXPECT_EQ(plan.pictures, searched.pictures);
        EXPECT_EQ(plan.end, searched.end);
        // The records from each picture's key frame to it come from the walk.
        for (const std::size_t picture : plan.pictures) {
            for (std::size_t i = *whole.KeyAtOrBefore(picture); i <= picture; ++i) {
                ExpectSame(plan.records[i], all[i]);
            }
        }
        // In one walk the times end with the last picture too.
        localplayer::PictureTimes toLast = times;
        toLast.end = std::min(times.end, outline.lastPictureMs - outline.firstVideoMs + 1);
        const Searched searchedToLast = SearchWholeRun(whole, toLast);
        localplayer::RunOutline learned;
        localplayer::PicturePlan inOneWalk =
            localplayer::PlanPicturesToLast(path, learned, [&](long long firstMs) {
                EXPECT_EQ(firstMs, outline.firstVideoMs);
                return times;
            });
        EXPECT_EQ(learned.records, outline.records);
        EXPECT_EQ(learned.lastPicture, outline.lastPicture);
        EXPECT_EQ(inOneWalk.pictures, searchedToLast.pictures);
        EXPECT_EQ(inOneWalk.end, searchedToLast.end);
        for (const std::size_t picture : inOneWalk.pictures) {
            ExpectSame(inOneWalk.records[picture], all[picture]);
        }
    }
}

TEST(RecordWindowsTest, ReadsOnBeforeBetweenAndAfterItsWindows) {
    fixtures::TempDir dir;
    const std::string path = Recording(dir);
    const std::vector<RecordInfo> all = RecordIndex(path).ReadAll();
    const auto windows = [&] {
        localplayer::RecordWindows w(path, all.size());
        w.Add(10, {all.begin() + 10, all.begin() + 13});
        w.Add(22, {all.begin() + 22, all.begin() + 24});
        return w;
    };
    // Where a seek lands, in a window, before one, between two and after all.
    for (std::size_t landing = 0; landing < all.size(); ++landing) {
        SCOPED_TRACE(landing);
        const localplayer::RecordWindows w = windows();
        EXPECT_EQ(w.AtOrAfter(all[landing].offset), landing);
        ExpectSame(w[landing], all[landing]);
    }
    // Every record, asked for last to first and after the windows are let go.
    localplayer::RecordWindows w = windows();
    EXPECT_EQ(w.AtOrAfter(all.back().End()), all.size());
    for (std::size_t i = all.size(); i-- > 0;) ExpectSame(w[i], all[i]);
    w.Release(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) ExpectSame(w[i], all[i]);
    EXPECT_THROW(w[all.size()], std::runtime_error);
}

// With the places of the key frames, a record not held is read from the key
// frame before it and a seek's landing is found from the place before its
// offset, also after Trim lets go of the records before a number, the
// window that holds it included; the windows stay within a key frame's run.
TEST(RecordWindowsTest, ReadsFromTheKeyFrameBeforeARecordNotHeldAndTrims) {
    fixtures::TempDir dir;
    const std::string path = Recording(dir);
    const std::vector<RecordInfo> all = RecordIndex(path).ReadAll();
    std::vector<localplayer::RecordWindows::Place> places = {{all[0].offset, 0}};
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].CountedKeyFrame()) places.push_back({all[i].offset, i});
    }
    const auto windows = [&] {
        localplayer::RecordWindows w(path, all.size());
        w.UsePlaces(places);
        return w;
    };
    const auto heldCount = [](const localplayer::RecordWindows& w) {
        std::size_t n = 0;
        w.Visit([&](const RecordInfo&) { return ++n > 0; });
        return n;
    };
    for (std::size_t landing = 0; landing < all.size(); ++landing) {
        SCOPED_TRACE(landing);
        const localplayer::RecordWindows w = windows();
        EXPECT_EQ(w.AtOrAfter(all[landing].offset), landing);
        ExpectSame(w[landing], all[landing]);
        // From the last key frame at or before it, not from the start.
        std::size_t key = 0;
        for (const auto& p : places) key = p.number <= landing ? p.number : key;
        EXPECT_EQ(heldCount(w), all.size() - key);
    }
    // Last to first, trimmed as it goes, then first to last.
    localplayer::RecordWindows w = windows();
    for (std::size_t i = all.size(); i-- > 0;) ExpectSame(w[i], all[i]);
    for (std::size_t below = 0; below <= all.size(); ++below) {
        w.Trim(below);
        std::size_t first = all.size();
        w.Visit([&](const RecordInfo& r) {
            first = std::min(
                first, static_cast<std::size_t>(
                           std::find_if(all.begin(), all.end(),
                                        [&](const RecordInfo& a) { return a.offset == r.offset; }) -
                           all.begin()));
            return true;
        });
        EXPECT_GE(first, below);
    }
    for (std::size_t i = 0; i < all.size(); ++i) ExpectSame(w[i], all[i]);
    EXPECT_EQ(w.AtOrAfter(all.back().End()), all.size());
}

// Pictures a quarter of a second apart share their key frame's records: the
// ones before the next picture go, the run from its key frame stays held.
TEST(PicturePlanTest, LettingPicturesGoKeepsTheRecordsFromTheKeyFrameOfTheNext) {
    fixtures::TempDir dir;
    const std::string path = Recording(dir);
    const std::vector<RecordInfo> all = RecordIndex(path).ReadAll();
    const localplayer::RunOutline outline = localplayer::OutlineRun(path);
    localplayer::PicturePlan plan =
        localplayer::PlanPictures(path, outline, {1250, 1751, 250, std::nullopt});
    ASSERT_EQ(plan.pictures.size(), 3u);
    localplayer::PlaybackMonitor monitor;
    LocalPlayerInterface player;
    localplayer::FrameStepper stepper(player, monitor, path, std::move(plan.records),
                                      *outline.firstVideo, outline.firstVideoMs);
    const std::size_t key = *stepper.KeyAtOrBefore(plan.pictures[2]);
    ASSERT_LT(key, plan.pictures[0]);
    stepper.Release(plan.pictures[2]);
    std::vector<std::int64_t> held;
    stepper.Held().Visit([&](const RecordInfo& r) {
        held.push_back(r.offset);
        return true;
    });
    std::vector<std::int64_t> run;
    for (std::size_t i = key; i <= plan.pictures[2]; ++i) run.push_back(all[i].offset);
    EXPECT_EQ(held, run);
}

#if !defined(_WIN32)
// A ".kt7" of `records` small records, a key frame every 25, written as
// it goes rather than built whole.
std::string LongRecording(const fixtures::TempDir& dir, int records) {
    const auto frame = [](int i) {
        return At(i / 25, static_cast<uint16_t>(i % 25 * 40), i % 25 == 0 ? 1 : 0, 50);
    };
    fixtures::IndexedRecording r;
    r.frames = {frame(0)};
    r.sections = {{kT0, kT0 + records / 25 + 1, 0, 0}};
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    const std::string path = dir.Path("long.kt7").string();
    std::ofstream out(path, std::ios::binary);
    fixtures::Bytes block = fixtures::BuildIndexed(r);
    for (int i = 1; i < records; ++i) {
        fixtures::AppendFrame(block, frame(i));
        if (block.size() >= (std::size_t{1} << 20) || i + 1 == records) {
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size()));
            block = fixtures::Bytes();
        }
    }
    return path;
}

// The process's address space now, in bytes.
rlim_t AddressSpace() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// 600,000 records would hold 34 MB as a vector of every record; the plan
// of a sheet over them, its records and their reading on need next to
// nothing.
TEST(PicturePlanTest, ALongRunIsPlannedWithinAMemoryLimitThatTheWholeRunExceeds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory lies in the address space";
#endif
    constexpr int kRecords = 600'000;
    fixtures::TempDir dir;
    const std::string path = LongRecording(dir, kRecords);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = AddressSpace() + (rlim_t{16} << 20);
        const rlimit bound{limit, limit};
        if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(10);
        int result = 0;
        try {
            const localplayer::RunOutline outline = localplayer::OutlineRun(path);
            localplayer::PicturePlan plan = localplayer::PlanPictures(
                path, outline,
                {0, outline.lastPictureMs - outline.firstVideoMs + 1, 1'500'000, std::nullopt});
            result |= outline.records == kRecords && plan.pictures.size() == 16 ? 0 : 1;
            // Within the first picture's interval, as a damaged one reads on.
            for (std::size_t i = plan.pictures[0]; i < plan.pictures[1]; ++i) {
                result |= plan.records[i].videoLength == 50 ? 0 : 2;
            }
        } catch (const std::exception&) {
            result |= 4;
        }
        // The limit is one that the whole run does not fit.
        try {
            result |= RecordIndex(path).ReadAll().size() == kRecords ? 8 : 0;
        } catch (const std::bad_alloc&) {
        }
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

#endif

}  // namespace

// Repeated time seeks on one open recording start from what earlier seeks
// learned; every result must be the one a freshly opened stream gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "FrameTestSupport.h"
#include "RecordingWriter.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fixtures::FrameRecord;

constexpr int32_t kT0 = 1'200'000'000;
// Large enough that a recording spans many of the places a seek keeps.
constexpr std::size_t kVideoBytes = 1500;

// What one seek did, as far as a caller can see it.
struct Outcome {
    bool done = false;
    int seconds = 0;
    int position = 0;
    std::optional<std::vector<uint8_t>> next;
    bool operator==(const Outcome&) const = default;
};

std::optional<std::vector<uint8_t>> ReadNext(ZEB_FileStream& stream) {
    // Room for the longest record here.
    constexpr int kRoom = 64 * 1024;
    std::vector<uint8_t> buffer(kRoom);
    int length = kRoom;
    if (!stream.ReadFrame(reinterpret_cast<char*>(buffer.data()), &length)) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

Outcome SeekOn(ZEB_FileStream& stream, int request) {
    Outcome outcome;
    outcome.seconds = request;
    outcome.done = stream.SeekToSecond(&outcome.seconds);
    outcome.position = stream.GetPosition();
    outcome.next = ReadNext(stream);
    return outcome;
}

// A stream opened for this seek alone: the walk from the first section.
Outcome FreshSeek(const std::string& path, int request) {
    ZEB_FileStream stream;
    EXPECT_TRUE(stream.OpenFile(path.c_str()));
    Outcome outcome = SeekOn(stream, request);
    // A failed seek leaves each stream where it stood; only the result counts.
    if (!outcome.done) outcome.position = 0, outcome.next.reset();
    return outcome;
}

struct Recipe {
    const char* name;
    // Frame i of the recording, drawn with the recording's own generator.
    std::function<FrameRecord(int i, std::mt19937& random)> frame;
    int frames;
};

// A video frame the given milliseconds after kT0, or before it.
FrameRecord Video(int64_t milliseconds, uint8_t keyFrame, std::size_t videoBytes = kVideoBytes) {
    const int64_t seconds =
        milliseconds >= 0 ? milliseconds / 1000 : -((999 - milliseconds) / 1000);
    return frametests::Frame(kT0 + static_cast<int32_t>(seconds), videoBytes, 16, keyFrame,
                             static_cast<uint16_t>(milliseconds - seconds * 1000));
}

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"times that only rise, a key frame a second",
         [](int i, std::mt19937&) { return Video(i * 40, i % 25 == 0 ? 1 : 0); }, 3000},
        {"times that step backwards and jump ahead",
         [](int i, std::mt19937& random) {
             int64_t ms = i * 40;
             const auto roll = random() % 100;
             if (roll < 10) ms -= 1000 + random() % 20000;  // back by up to 21 s
             if (roll == 10) ms += 60000;                   // one frame a minute ahead
             if (i % 400 == 399) ms -= 30000;               // a late stretch restamped
             return Video(ms, random() % 7 == 0 ? 1 : 0);
         },
         3000},
        {"sparse key frames between small and audio-only records",
         [](int i, std::mt19937& random) {
             const auto roll = random() % 10;
             if (roll == 0) return frametests::Frame(kT0 + i / 25, 49, 0, 1);
             if (roll == 1) return frametests::Frame(kT0 + i / 25, 0, 300, 1);
             const uint8_t key = i % 500 == 7 ? 1 : (random() % 50 == 0 ? 2 : 0);
             return Video(i * 40, key, kVideoBytes + random() % 3000);
         },
         3000},
    };
    return recipes;
}

std::vector<FrameRecord> Draw(const Recipe& recipe, int from, int to, std::mt19937& random) {
    std::vector<FrameRecord> frames;
    for (int i = from; i < to; ++i) frames.push_back(recipe.frame(i, random));
    return frames;
}

fixtures::Bytes RecordsOf(const std::vector<FrameRecord>& frames) {
    fixtures::Bytes bytes;
    for (const FrameRecord& frame : frames) fixtures::AppendFrame(bytes, frame);
    return bytes;
}

// Requests across the whole recording and beyond its end, in random order.
std::vector<int> Requests(int lastSecond, int count, std::mt19937& random) {
    std::uniform_int_distribution<int> pick(-2, lastSecond + 5);
    std::vector<int> requests;
    for (int i = 0; i < count; ++i) requests.push_back(pick(random));
    return requests;
}

class RepeatedSeekTest : public ::testing::Test {
protected:
    void Write(const std::vector<FrameRecord>& frames) {
        m_path = m_dir.Write("scrub.kt7",
                             fixtures::BuildIndexed(frametests::OneSection(frames), &m_layout));
    }

    void Append(const fixtures::Bytes& bytes) {
        std::ofstream file(m_path, std::ios::binary | std::ios::app);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }

    // Seeks the stream that stays open and a fresh one to every request.
    void Compare(ZEB_FileStream& stream, const std::vector<int>& requests) {
        for (const int request : requests) {
            SCOPED_TRACE(request);
            const int before = stream.GetPosition();
            Outcome kept = SeekOn(stream, request);
            const Outcome fresh = FreshSeek(m_path, request);
            if (!kept.done) {
                EXPECT_EQ(kept.position, before);
                kept.position = 0;
                kept.next.reset();
            }
            ASSERT_EQ(kept, fresh) << "done " << kept.done << " vs " << fresh.done << ", seconds "
                                   << kept.seconds << " vs " << fresh.seconds << ", position "
                                   << kept.position << " vs " << fresh.position;
            // Requests of 0 or less succeed without a walk.
            (kept.done ? (request > 0 ? m_landed : m_zero) : m_failed) += 1;
        }
    }

    // Both outcomes of a walk have been compared.
    void ExpectBothOutcomes() const {
        EXPECT_GT(m_landed, 0);
        EXPECT_GT(m_failed, 0);
        EXPECT_GT(m_zero, 0);
    }

    fixtures::TempDir m_dir;
    fixtures::Layout m_layout;
    std::string m_path;
    int m_landed = 0;
    int m_failed = 0;
    int m_zero = 0;
};

TEST_F(RepeatedSeekTest, GivesTheResultsOfAFreshWalk) {
    for (const Recipe& recipe : Recipes()) {
        SCOPED_TRACE(recipe.name);
        std::mt19937 random(20240115);
        Write(Draw(recipe, 0, recipe.frames, random));
        ZEB_FileStream stream;
        ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
        ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(recipe.frames / 25, 250, random)));
        ExpectBothOutcomes();
    }
}

// Every second of the recording in order, then back from its end: the
// first pass fills the index, the second only looks it up.
std::vector<int> EverySecond(int lastSecond) {
    std::vector<int> requests;
    for (int second = -1; second <= lastSecond + 2; ++second) requests.push_back(second);
    requests.insert(requests.end(), requests.rbegin(), requests.rend());
    return requests;
}

TEST_F(RepeatedSeekTest, GivesTheResultsOfAFreshWalkForEverySecondAlsoPastDamage) {
    for (const bool damaged : {false, true}) {
        for (const Recipe& recipe : Recipes()) {
            SCOPED_TRACE(std::string(recipe.name) + (damaged ? ", damaged" : ""));
            std::mt19937 random(5);
            const std::vector<FrameRecord> frames = Draw(recipe, 0, recipe.frames, random);
            Write(frames);
            if (damaged) {
                // Headers overwritten with junk in three places: the walk resyncs.
                std::fstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
                for (const std::size_t frame : {frames.size() / 5, frames.size() / 2,
                                                frames.size() / 2 + 1, frames.size() * 4 / 5}) {
                    file.seekp(static_cast<std::streamoff>(m_layout.frameOffsets.at(frame)));
                    file.write("\x5a\xa5\x5a\xa5\x5a\xa5\x5a\xa5", 8);
                }
                ASSERT_TRUE(file.good());
            }
            ZEB_FileStream stream;
            ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
            ASSERT_NO_FATAL_FAILURE(Compare(stream, EverySecond(recipe.frames / 25)));
            ExpectBothOutcomes();
        }
    }
}

#ifdef LOCALPLAYER_SAMPLES
TEST_F(RepeatedSeekTest, GivesTheResultsOfAFreshWalkForEverySecondOfTheSamples) {
    for (const char* name : {"sample.qrd", "sample-h265.qrd", "sample.kt7"}) {
        SCOPED_TRACE(name);
        m_path = std::string(LOCALPLAYER_SAMPLES) + "/" + name;
        ZEB_FileStream stream;
        ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
        // The samples are a minute long; the requests past their end read the
        // stream to its end, and it seeks back from there.
        ASSERT_NO_FATAL_FAILURE(Compare(stream, EverySecond(90)));
        ExpectBothOutcomes();
    }
}
#endif

TEST_F(RepeatedSeekTest, GivesTheResultsOfAFreshWalkWhileTheRecordingGrows) {
    for (const Recipe& recipe : Recipes()) {
        SCOPED_TRACE(recipe.name);
        std::mt19937 random(7);
        Write(Draw(recipe, 0, recipe.frames / 4, random));
        const fixtures::Bytes rest =
            RecordsOf(Draw(recipe, recipe.frames / 4, recipe.frames, random));
        ZEB_FileStream stream;
        ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
        // Pieces of any length: a record may end up cut anywhere for a while.
        for (std::size_t written = 0; written < rest.size();) {
            const std::size_t piece =
                std::min<std::size_t>(rest.size() - written, 1 + random() % (rest.size() / 6));
            ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(recipe.frames / 25, 40, random)));
            ASSERT_NO_FATAL_FAILURE(Append(fixtures::Bytes(
                std::vector<uint8_t>(rest.data() + written, rest.data() + written + piece))));
            written += piece;
        }
        ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(recipe.frames / 25, 40, random)));
        ExpectBothOutcomes();
    }
}

TEST_F(RepeatedSeekTest, ForgetsWhatItLearnedWhenTheRecordingShrinks) {
    const Recipe& recipe = Recipes()[0];
    std::mt19937 random(11);
    const std::vector<FrameRecord> frames = Draw(recipe, 0, recipe.frames, random);
    Write(frames);
    ZEB_FileStream stream;
    ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
    ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(recipe.frames / 25, 60, random)));

    // Cut at the half, then go on with shorter records stamped later: the
    // places learned past the cut are no places of the new frames.
    std::error_code error;
    std::filesystem::resize_file(m_path, m_layout.frameOffsets.at(frames.size() / 2), error);
    if (error) GTEST_SKIP() << "an open recording cannot be cut here: " << error.message();
    ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(recipe.frames / 25, 60, random)));
    std::vector<FrameRecord> later;
    for (int i = 0; i < recipe.frames; ++i) {
        later.push_back(Video(200'000 + i * 80, i % 10 == 0 ? 1 : 0, 700));
    }
    ASSERT_NO_FATAL_FAILURE(Append(RecordsOf(later)));
    ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(200 + recipe.frames * 8 / 100, 150, random)));
    ExpectBothOutcomes();
}

TEST_F(RepeatedSeekTest, ForgetsWhatItLearnedWhenAnotherRecordingIsOpened) {
    std::mt19937 random(3);
    Write(Draw(Recipes()[0], 0, 3000, random));
    ZEB_FileStream stream;
    ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
    ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(120, 60, random)));

    // The same path, other frames: times twice as far apart, fewer key frames.
    std::vector<FrameRecord> other;
    for (int i = 0; i < 3000; ++i) other.push_back(Video(i * 80, i % 60 == 0 ? 1 : 0));
    stream.CloseFile();
    Write(other);
    ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
    ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(240, 120, random)));
    ExpectBothOutcomes();
}

// The record read next in the read buffer where it lies whole there.
std::optional<std::vector<uint8_t>> ReadNextInPlace(ZEB_FileStream& stream) {
    constexpr int kRoom = 64 * 1024;
    std::vector<uint8_t> buffer(kRoom);
    int length = kRoom;
    const char* record = nullptr;
    if (!stream.ReadFrameInPlace(reinterpret_cast<char*>(buffer.data()), &length, &record)) {
        return std::nullopt;
    }
    const auto* bytes =
        record != nullptr ? reinterpret_cast<const uint8_t*>(record) : buffer.data();
    std::vector<uint8_t> copy(bytes, bytes + length);
    stream.ReturnFrame();
    return copy;
}

// The records a reader gets after a seek, up to four, until a read fails.
std::vector<std::vector<uint8_t>> Delivered(ZEB_FileStream& stream, bool inPlace = false) {
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 4; ++i) {
        std::optional<std::vector<uint8_t>> next =
            inPlace ? ReadNextInPlace(stream) : ReadNext(stream);
        if (!next.has_value()) break;
        records.push_back(std::move(*next));
    }
    return records;
}

// The file changes under a stream whose index holds the whole recording;
// a seek the index answers says it landed, and the reading after it gets
// what a fresh open gets after the same seek: nothing where that fails.
TEST_F(RepeatedSeekTest, DeliversWhatAFreshOpenDeliversAfterTheFileChangedUnderTheIndex) {
    // A key frame a second: frame 2500 is the landing for 100 s.
    constexpr std::size_t kLanding = 2500;
    const struct Case {
        const char* what;
        // The new size, or the frame written over the landing.
        std::function<std::size_t(const fixtures::Layout&)> cut;
        std::optional<FrameRecord> landing;
    } cases[] = {
        {"cut before the landing",
         [](const fixtures::Layout& l) { return l.frameOffsets[1500]; },
         {}},
        {"cut inside the landing's record",
         [](const fixtures::Layout& l) { return l.frameOffsets[kLanding] + 100; },
         {}},
        {"cut after the landing",
         [](const fixtures::Layout& l) { return l.frameOffsets[kLanding + 60]; },
         {}},
        {"the landing no key frame", {}, Video(kLanding * 40, 0)},
        {"the landing a second earlier", {}, Video(kLanding * 40 - 1000, 1)},
    };
    // What confirms the landing: the question for the position, a read, a
    // read in place.
    enum class Confirm { kPosition, kRead, kReadInPlace };
    std::vector<std::pair<const Case*, Confirm>> runs;
    for (const Case& each : cases) {
        for (const Confirm way : {Confirm::kPosition, Confirm::kRead, Confirm::kReadInPlace}) {
            runs.emplace_back(&each, way);
        }
    }
    for (const auto& [c, way] : runs) {
        SCOPED_TRACE(testing::Message()
                     << c->what << ", confirmed by way " << static_cast<int>(way));
        std::mt19937 random(37);
        Write(Draw(Recipes()[0], 0, 3000, random));
        ZEB_FileStream stream;
        ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
        ASSERT_NO_FATAL_FAILURE(Compare(stream, EverySecond(120)));
        if (c->cut) {
            std::error_code error;
            std::filesystem::resize_file(m_path, c->cut(m_layout), error);
            if (error) GTEST_SKIP() << "an open recording cannot be cut here: " << error.message();
        } else {
            const fixtures::Bytes record = RecordsOf({*c->landing});
            std::fstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(m_layout.frameOffsets.at(kLanding)));
            file.write(reinterpret_cast<const char*>(record.data()),
                       static_cast<std::streamsize>(record.size()));
            ASSERT_TRUE(file.good());
        }
        for (const int request : {100, 100, 50, 119, 100, 200}) {
            SCOPED_TRACE(request);
            int seconds = request;
            if (!stream.SeekToSecond(&seconds)) {
                EXPECT_FALSE(FreshSeek(m_path, request).done);
                continue;
            }
            const int position = way == Confirm::kPosition ? stream.GetPosition() : -1;
            const std::vector<std::vector<uint8_t>> kept =
                Delivered(stream, way == Confirm::kReadInPlace);
            ZEB_FileStream fresh;
            ASSERT_TRUE(fresh.OpenFile(m_path.c_str()));
            seconds = request;
            if (!fresh.SeekToSecond(&seconds)) {
                EXPECT_TRUE(kept.empty());
                continue;
            }
            if (way == Confirm::kPosition) {
                EXPECT_EQ(position, fresh.GetPosition());
            }
            EXPECT_EQ(kept, Delivered(fresh));
        }
    }
}

// The seek index within a limit of a few entries: seeks walk from the kept
// key frame before their landing.
TEST_F(RepeatedSeekTest, GivesTheResultsOfAFreshWalkWithinASmallMemoryLimit) {
    for (const std::size_t entries : {std::size_t{2}, std::size_t{7}}) {
        for (const Recipe& recipe : Recipes()) {
            SCOPED_TRACE(testing::Message() << recipe.name << ", " << entries << " entries");
            std::mt19937 random(13);
            Write(Draw(recipe, 0, recipe.frames, random));
            ZEB_FileStream stream;
            ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
            stream.SetKeyFrameLimit(entries * KeyFrameIndex::kEntryBytes);
            ASSERT_NO_FATAL_FAILURE(Compare(stream, EverySecond(recipe.frames / 25)));
            ASSERT_NO_FATAL_FAILURE(Compare(stream, Requests(recipe.frames / 25, 100, random)));
            std::size_t count = 0;
            stream.KeyFramesLearned(&count);
            EXPECT_LE(count, entries);
            ExpectBothOutcomes();
        }
    }
}

// Another thread extends the index while this one seeks, as the idle pump
// does: both walk on from where the index ends, over and over, and the
// seeks land as a fresh walk does; then the index it left whole serves
// every seek.
TEST_F(RepeatedSeekTest, GivesTheResultsOfAFreshWalkWhileAnotherThreadExtendsTheIndex) {
    for (const std::size_t entries : {std::size_t{0}, std::size_t{8}}) {
        for (const Recipe& recipe : Recipes()) {
            SCOPED_TRACE(testing::Message() << recipe.name << ", limit " << entries);
            std::mt19937 random(29);
            Write(Draw(recipe, 0, recipe.frames, random));
            const int lastSecond = recipe.frames / 25 + 2;
            std::vector<Outcome> fresh;
            for (int second = 1; second <= lastSecond; ++second) {
                fresh.push_back(FreshSeek(m_path, second));
            }
            for (int round = 0; round < 10; ++round) {
                ZEB_FileStream stream;
                ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
                if (entries != 0) stream.SetKeyFrameLimit(entries * KeyFrameIndex::kEntryBytes);
                std::thread builder([&stream] {
                    // A few frames a turn and a pause, so that the turns and the
                    // seeks interleave.
                    while (stream.ExtendKeyFrames(3)) {
                        std::this_thread::sleep_for(std::chrono::microseconds(20));
                    }
                });
                std::vector<Outcome> kept;
                for (int second = 1; second <= lastSecond; ++second) {
                    Outcome outcome = SeekOn(stream, second);
                    if (!outcome.done) outcome.position = 0, outcome.next.reset();
                    kept.push_back(outcome);
                }
                builder.join();
                ASSERT_EQ(kept, fresh) << "round " << round;
                const KeyFrameIndex::Mark whole = stream.KeyFramesLearned();
                EXPECT_FALSE(stream.ExtendKeyFrames(1000));
                EXPECT_EQ(stream.KeyFramesLearned(), whole);
                if (round == 0) {
                    ASSERT_NO_FATAL_FAILURE(Compare(stream, EverySecond(lastSecond)));
                }
            }
            ExpectBothOutcomes();
        }
    }
}

TEST_F(RepeatedSeekTest, ExtendingTheIndexOfNothingOpenEndsAtOnce) {
    ZEB_FileStream stream;
    EXPECT_FALSE(stream.ExtendKeyFrames(10));
    std::mt19937 random(31);
    Write(Draw(Recipes()[0], 0, 100, random));
    ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
    stream.CloseFile();
    EXPECT_FALSE(stream.ExtendKeyFrames(10));
}

}  // namespace

// The seek index kept across runs: what one open of a recording learned
// serves the next only while the recording is that file, unchanged or grown
// at its end; a cache file that is not whole and sound is ignored.
#include "reader/KeyFrameCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "RecordingWriter.h"
#include "reader/ZEB_FileStream.h"

namespace {

using fixtures::FrameRecord;

constexpr int32_t kT0 = 1'300'000'000;
// The key frames of 1500 frames after the first, which the index starts from.
constexpr std::size_t kKeyFrames = 59;

// A key frame every 25 frames of 40 ms, each 600 bytes of video.
std::vector<FrameRecord> Frames(int from, int to) {
    std::vector<FrameRecord> frames;
    for (int i = from; i < to; ++i) {
        const int ms = i * 40;
        frames.push_back(frametests::Frame(kT0 + ms / 1000, 600, 0, i % 25 == 0 ? 1 : 0,
                                           static_cast<uint16_t>(ms % 1000)));
    }
    return frames;
}

fixtures::Bytes RecordsOf(const std::vector<FrameRecord>& frames) {
    fixtures::Bytes bytes;
    for (const FrameRecord& frame : frames) fixtures::AppendFrame(bytes, frame);
    return bytes;
}

// Where a seek lands, and what it reads there.
struct Landing {
    bool done = false;
    int seconds = 0;
    int position = 0;
    bool operator==(const Landing&) const = default;
};

Landing SeekOn(ZEB_FileStream& stream, int request) {
    Landing landing;
    landing.seconds = request;
    landing.done = stream.SeekToSecond(&landing.seconds);
    landing.position = landing.done ? stream.GetPosition() : 0;
    return landing;
}

class KeyFrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cache = (m_dir.Root() / "cache").string();
        m_path =
            m_dir.Write("rec.kt7", fixtures::BuildIndexed(frametests::OneSection(Frames(0, 1500))));
    }

    // Opens the recording with the cache and has another thread's part
    // done on this one: every frame learned, then kept.
    void LearnAndKeep() {
        ZEB_FileStream stream;
        ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
        stream.UseKeyFrameCache(m_cache);
        while (stream.ExtendKeyFrames(100)) {
        }
        stream.SaveKeyFrames();
        m_learned = stream.KeyFramesLearned(&m_count);
    }

    // What an open with the cache knows before it walks at all.
    std::size_t KeptKeyFrames(ZEB_FileStream& stream) {
        stream.UseKeyFrameCache(m_cache);
        stream.ExtendKeyFrames(0);
        std::size_t count = 0;
        stream.KeyFramesLearned(&count);
        return count;
    }

    // Every second, on the stream and on a fresh one without a cache.
    void ExpectFreshLandings(ZEB_FileStream& stream, int lastSecond) {
        for (int second = 1; second <= lastSecond + 2; ++second) {
            SCOPED_TRACE(second);
            ZEB_FileStream fresh;
            ASSERT_TRUE(fresh.OpenFile(m_path.c_str()));
            ASSERT_EQ(SeekOn(stream, second), SeekOn(fresh, second));
        }
    }

    std::vector<std::filesystem::path> CacheFiles() const {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_cache, error)) {
            files.push_back(entry.path());
        }
        return files;
    }

    void Append(const fixtures::Bytes& bytes) {
        std::ofstream file(m_path, std::ios::binary | std::ios::app);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    fixtures::TempDir m_dir;
    std::string m_cache;
    std::string m_path;
    KeyFrameIndex::Mark m_learned;
    std::size_t m_count = 0;
};

TEST_F(KeyFrameCacheTest, TheNextOpenStartsFromWhatTheLastOneKept) {
    ASSERT_NO_FATAL_FAILURE(LearnAndKeep());
    EXPECT_EQ(m_count, kKeyFrames);
    // One file, in the cache directory; nothing beside the recording.
    ASSERT_EQ(CacheFiles().size(), 1u);
    EXPECT_EQ(CacheFiles()[0].parent_path(), std::filesystem::path(m_cache));
    std::vector<std::filesystem::path> beside;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Root())) {
        if (entry.is_regular_file()) beside.push_back(entry.path().filename());
    }
    EXPECT_EQ(beside, std::vector<std::filesystem::path>{"rec.kt7"});

    ZEB_FileStream stream;
    ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
    EXPECT_EQ(KeptKeyFrames(stream), kKeyFrames);
    EXPECT_EQ(stream.KeyFramesLearned().end, m_learned.end);
    ExpectFreshLandings(stream, 60);
}

// The first seek may come before the other thread has read the cache: it
// reads the cache itself, and lands where a walk from the start does.
TEST_F(KeyFrameCacheTest, TheFirstSeekReadsWhatWasKeptBeforeTheOtherThreadDoes) {
    ASSERT_NO_FATAL_FAILURE(LearnAndKeep());
    ZEB_FileStream stream;
    ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
    stream.UseKeyFrameCache(m_cache);
    ZEB_FileStream fresh;
    ASSERT_TRUE(fresh.OpenFile(m_path.c_str()));
    ASSERT_EQ(SeekOn(stream, 5), SeekOn(fresh, 5));
    std::size_t count = 0;
    EXPECT_EQ(stream.KeyFramesLearned(&count).end, m_learned.end);
    EXPECT_EQ(count, kKeyFrames);
    // The other thread's own reading then takes nothing more.
    EXPECT_EQ(KeptKeyFrames(stream), kKeyFrames);
    ExpectFreshLandings(stream, 60);
}

TEST_F(KeyFrameCacheTest, ARecordingGrownSinceIsExtendedFromWhatWasKept) {
    ASSERT_NO_FATAL_FAILURE(LearnAndKeep());
    Append(RecordsOf(Frames(1500, 3000)));
    ZEB_FileStream stream;
    ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
    EXPECT_EQ(KeptKeyFrames(stream), kKeyFrames);
    ExpectFreshLandings(stream, 120);
    while (stream.ExtendKeyFrames(100)) {
    }
    std::size_t count = 0;
    stream.KeyFramesLearned(&count);
    EXPECT_EQ(count, 2 * kKeyFrames + 1);
    // And it keeps the longer index.
    stream.SaveKeyFrames();
    ZEB_FileStream next;
    ASSERT_TRUE(next.OpenFile(m_path.c_str()));
    EXPECT_EQ(KeptKeyFrames(next), 2 * kKeyFrames + 1);
}

// Each change leaves a recording that the kept index does not describe.
TEST_F(KeyFrameCacheTest, AChangedRecordingIsNeverReadThroughWhatWasKept) {
    const struct Case {
        const char* name;
        std::function<void(const fixtures::TempDir&, const std::string& path)> change;
    } cases[] = {
        {"the same size, other frames",
         [](const fixtures::TempDir& dir, const std::string&) {
             // Key frames elsewhere, one of them among the last records.
             std::vector<FrameRecord> frames = Frames(0, 1500);
             for (FrameRecord& frame : frames) frame.keyFrame = 0;
             frames[0].keyFrame = 1;
             frames[700].keyFrame = 1;
             frames[1499].keyFrame = 1;
             dir.Write("rec.kt7", fixtures::BuildIndexed(frametests::OneSection(frames)));
         }},
        {"shorter",
         [](const fixtures::TempDir&, const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"the last bytes changed, size and time kept",
         [](const fixtures::TempDir&, const std::string& path) {
             const auto time = std::filesystem::last_write_time(path);
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(-100, std::ios::end);
             file.write("changed", 7);
             file.close();
             std::filesystem::last_write_time(path, time);
         }},
        {"another file at the same path",
         [](const fixtures::TempDir& dir, const std::string& path) {
             const std::string other = dir.Write(
                 "other.kt7", fixtures::BuildIndexed(frametests::OneSection(Frames(0, 1500))));
             std::filesystem::rename(other, path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_cache);
        SetUp();
        ASSERT_NO_FATAL_FAILURE(LearnAndKeep());
        c.change(m_dir, m_path);
        ZEB_FileStream stream;
        ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
        EXPECT_EQ(KeptKeyFrames(stream), 0u);
        ExpectFreshLandings(stream, 60);
    }
}

// Every damage to the cache file, and files of other kinds, are ignored;
// the next save replaces them.
TEST_F(KeyFrameCacheTest, ABrokenOrForeignCacheFileIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(LearnAndKeep());
    const std::filesystem::path file = CacheFiles().at(0);
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> good((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    in.close();
    ASSERT_TRUE(KeyFrameCache::Decode(good).has_value());

    std::vector<std::pair<std::string, std::vector<unsigned char>>> broken = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"one byte more", good},
        {"cut before the checksum", {good.begin(), good.end() - 8}},
        {"cut in the entries", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}},
        {"cut in the header", {good.begin(), good.begin() + 40}},
    };
    broken[2].second.push_back(0);
    // A byte changed in every field: the magic, the version, the key, the
    // index's own fields, the path, an entry and the checksum.
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{8}, std::size_t{12}, std::size_t{20}, std::size_t{40},
          std::size_t{70}, std::size_t{100}, std::size_t{112}, good.size() - 30, good.size() - 1}) {
        std::vector<unsigned char> bytes = good;
        bytes[at] ^= 0x40;
        broken.emplace_back("byte " + std::to_string(at) + " changed", bytes);
    }
    // Sound bytes of an index that no walk leaves: a key frame before the
    // one ahead of it.
    auto decoded = KeyFrameCache::Decode(good);
    std::swap(decoded->second.keys[3], decoded->second.keys[4]);
    broken.emplace_back("key frames out of order",
                        KeyFrameCache::Encode(decoded->first, decoded->second));
    // Sound bytes kept for another recording's path.
    decoded = KeyFrameCache::Decode(good);
    decoded->first.path += "x";
    broken.emplace_back("another path", KeyFrameCache::Encode(decoded->first, decoded->second));

    for (const auto& [name, bytes] : broken) {
        SCOPED_TRACE(name);
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        ZEB_FileStream stream;
        ASSERT_TRUE(stream.OpenFile(m_path.c_str()));
        EXPECT_EQ(KeptKeyFrames(stream), 0u);
        ExpectFreshLandings(stream, 60);
        while (stream.ExtendKeyFrames(100)) {
        }
        stream.SaveKeyFrames();
        ZEB_FileStream next;
        ASSERT_TRUE(next.OpenFile(m_path.c_str()));
        EXPECT_EQ(KeptKeyFrames(next), kKeyFrames);
    }
    // Only the cache file itself: the temporary ones were renamed.
    EXPECT_EQ(CacheFiles().size(), 1u);
}

TEST_F(KeyFrameCacheTest, TheUsersCacheDirectoryFollowsTheEnvironment) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows takes LOCALAPPDATA";
#else
    const char* home = std::getenv("HOME");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string savedHome = home != nullptr ? home : "";
    const std::string savedCache = cache != nullptr ? cache : "";
    const struct Case {
        const char* home;
        const char* cache;
        const char* directory;
    } cases[] = {
        {"/home/u", "/var/c", "/var/c/localplayer/seek-index"},
        {"/home/u", "", "/home/u/.cache/localplayer/seek-index"},
        // A relative XDG_CACHE_HOME is no cache directory.
        {"/home/u", "rel", "/home/u/.cache/localplayer/seek-index"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home) + " " + c.cache);
        setenv("HOME", c.home, 1);
        setenv("XDG_CACHE_HOME", c.cache, 1);
        EXPECT_EQ(KeyFrameCache::DefaultDirectory(), c.directory);
    }
    setenv("HOME", savedHome.c_str(), 1);
    if (cache != nullptr) {
        setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    } else {
        unsetenv("XDG_CACHE_HOME");
    }
#endif
}

}  // namespace

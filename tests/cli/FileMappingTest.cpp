// The mapped view that the record walk reads small records' headers from:
// copies inside the file, refusals outside it, and a file cut short under
// the mapping, which must end a walk as a cut-off file, not kill it.
#include "FileMapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "RecordWalk.h"
#include "RecordingWriter.h"

namespace lpcli {
namespace {

constexpr std::int64_t kPage = 4096;

#if defined(_WIN32)
constexpr bool kMaps = false;
#else
constexpr bool kMaps = true;
#endif

std::vector<unsigned char> Pattern(size_t n) {
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    }
    return bytes;
}

TEST(FileMappingTest, CopiesInsideTheFileAndRefusesOutsideIt) {
    if (!kMaps) {
        GTEST_SKIP() << "nothing is mapped on this system";
    }
    const fixtures::TempDir dir;
    const std::vector<unsigned char> file = Pattern(3 * kPage + 100);
    const auto size = static_cast<std::int64_t>(file.size());
    const std::string path = dir.Write("file.bin", fixtures::Bytes(file));
    const FileMapping mapping(path, size);
    ASSERT_TRUE(mapping.Mapped());
    struct Case {
        std::int64_t offset;
        std::int64_t length;
        bool copies;
    } const cases[] = {
        {0, 24, true},          {kPage - 10, 20, true}, {size - 24, 24, true}, {size, 0, true},
        {size - 23, 24, false}, {-1, 4, false},         {0, -1, false},        {size + 1, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes(static_cast<size_t>(std::max<std::int64_t>(c.length, 0)));
        EXPECT_EQ(mapping.Copy(c.offset, bytes.data(), c.length), c.copies)
            << c.offset << "+" << c.length;
        if (c.copies && c.length > 0) {
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + c.offset));
        }
    }
}

TEST(FileMappingTest, EmptyAndMissingFilesMapNothing) {
    const fixtures::TempDir dir;
    const std::string empty = dir.Write("empty.bin", fixtures::Bytes());
    EXPECT_FALSE(FileMapping(empty, 0).Mapped());
    EXPECT_FALSE(FileMapping(dir.Path("missing.bin").string(), 100).Mapped());
}

TEST(FileMappingTest, PagesCutOffTheFileFailToCopyAndTheRestStillCopies) {
    if (!kMaps) {
        GTEST_SKIP() << "nothing is mapped on this system";
    }
    const fixtures::TempDir dir;
    const std::vector<unsigned char> file = Pattern(8 * kPage);
    const std::string path = dir.Write("file.bin", fixtures::Bytes(file));
    const FileMapping mapping(path, static_cast<std::int64_t>(file.size()));
    ASSERT_TRUE(mapping.Mapped());
    std::filesystem::resize_file(path, 2 * kPage);
    unsigned char bytes[24] = {};
    // Twice: the first fault must leave the next one caught as well.
    EXPECT_FALSE(mapping.Copy(5 * kPage, bytes, sizeof bytes));
    EXPECT_FALSE(mapping.Copy(3 * kPage + 8, bytes, sizeof bytes));
    ASSERT_TRUE(mapping.Copy(kPage, bytes, sizeof bytes));
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), file.begin() + kPage));
}

// Small records, so that the walk reads their headers from the mapping.
TEST(FileMappingTest, AWalkOverARecordingCutShortUnderItEndsAsCutOff) {
    if (!kMaps) {
        GTEST_SKIP() << "the walk reads through its window alone on this system";
    }
    const fixtures::TempDir dir;
    fixtures::ChunkedRecording recording;
    for (int i = 0; i < 400; ++i) {
        fixtures::FrameRecord frame;
        frame.timeSec = 1705305600 + i / 25;
        frame.timeMs = static_cast<uint16_t>(i % 25 * 40);
        frame.video = fixtures::Payload(200, static_cast<uint8_t>(i));
        frame.keyFrame = i % 25 == 0 ? 1 : 0;
        recording.frames.push_back(frame);
    }
    fixtures::Layout layout;
    const std::string path = dir.Write("cut.qrd", fixtures::BuildChunked(recording, &layout));
    RecordWalk walk(path, false);
    ASSERT_TRUE(walk.Next());
    // A page boundary well past the first record and before the last.
    const auto cut = static_cast<std::int64_t>(layout.frameOffsets[200]) / kPage * kPage;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(cut));
    size_t records = 1;
    while (const auto r = walk.Next()) {
        EXPECT_EQ(r->offset, static_cast<std::int64_t>(layout.frameOffsets[records]));
        ++records;
    }
    // The records before the cut are whole; the one across it may pass for
    // whole, as the file's size is the one it had when the walk began.
    EXPECT_EQ(walk.End(), RunEnd::CutOff);
    EXPECT_LE(records, 201U);
}

}  // namespace
}  // namespace lpcli

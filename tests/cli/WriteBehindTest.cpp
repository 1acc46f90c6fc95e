// The writes that leave the muxing thread: pieces of every size, across the
// chunks, reach the file whole and in order, a flush waits for them, and a
// failed write shows.
#include "WriteBehind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "RecordingWriter.h"

namespace localplayer {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WriteBehindTest, PiecesReachTheFileInOrder) {
    const fixtures::TempDir dir;
    const std::filesystem::path path = dir.Path("out.bin");
    Bytes expected;
    {
        OutputFile file(path, false);
        WriteBehind behind(file);
        // Small pieces, one a chunk long and one of several chunks.
        for (const size_t size : {size_t{1}, size_t{4000}, size_t{1} << 20, size_t{7},
                                  (size_t{5} << 20) + 3, size_t{0}, size_t{65536}}) {
            Bytes piece(size);
            for (size_t i = 0; i < size; ++i) {
                piece[i] = static_cast<unsigned char>((expected.size() + i) * 7 / 3);
            }
            ASSERT_TRUE(behind.Write(piece.data(), piece.size()));
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        ASSERT_TRUE(behind.Flush());
        EXPECT_EQ(file.Position(), static_cast<std::int64_t>(expected.size()));
        // After a flush the file can be sought in and written at once.
        ASSERT_TRUE(file.Seek(2, SEEK_SET));
        const unsigned char patch[] = {0xab, 0xcd};
        ASSERT_TRUE(behind.Write(patch, sizeof patch));
        ASSERT_TRUE(behind.Flush());
        expected[2] = 0xab;
        expected[3] = 0xcd;
        file.Commit();
    }
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(WriteBehindTest, AFailedWriteShows) {
    OutputFile file("/dev/full", false);
    WriteBehind behind(file);
    const Bytes piece(3 << 20, 1);
    // The first chunks may be taken before the failure is known.
    bool written = behind.Write(piece.data(), piece.size());
    written = behind.Flush() && written;
    EXPECT_FALSE(written);
    EXPECT_TRUE(file.Failed());
    EXPECT_FALSE(behind.Write(piece.data(), 1));
}

}  // namespace
}  // namespace localplayer

// Snapshots: a 24-bit BMP of the last picture at its own size, whatever the
// zoom; no file at all when there is no picture or the path cannot be written.
#include "MediaTestSupport.h"
#include "RecordingWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace media_test {
namespace {

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_handle = ZELO_CreateInstance(1, 0);
        ASSERT_NE(m_handle, 0);
        ASSERT_EQ(ZELO_SetSpeed(m_handle, kSpeedUnpaced), 1);
    }
    void TearDown() override { ZELO_ReleaseInstance(m_handle); }

    void SendFrames(int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(
                SendVideo(m_handle, Clip(VideoCodec::H264)[static_cast<std::size_t>(i)].data, i),
                1);
        }
    }
    std::size_t FilesLeft() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(m_dir.Root()),
                          std::filesystem::directory_iterator()));
    }

    fixtures::TempDir m_dir;
    int m_handle = 0;
};

std::uint32_t Le(const std::vector<char>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

TEST_F(SnapshotTest, WithoutAPictureNothingIsWritten) {
    const std::string path = m_dir.Path("none.bmp").string();
    EXPECT_EQ(ZELO_CaptureBitmap(m_handle, path.c_str()), 0);
    EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(SnapshotTest, AnUnwritablePathFailsAndLeavesNoFile) {
    SendFrames(1);
    std::filesystem::create_directory(m_dir.Path("folder"));
    const std::string cases[] = {
        m_dir.Path("missing/snap.bmp").string(),
        m_dir.Path("folder").string(),
        "/proc/snap.bmp",
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ZELO_CaptureBitmap(m_handle, path.c_str()), 0);
        EXPECT_EQ(FilesLeft(), 1u) << "only the folder";
    }
    EXPECT_EQ(ZELO_CaptureBitmap(m_handle, nullptr), 0);
}

// The whole picture at its own size, bottom-up 24-bit rows, whatever the zoom.
TEST_F(SnapshotTest, IsAWhole24BitBitmapAtThePicturesSize) {
    SendFrames(3);
    ASSERT_EQ(ZELO_SetDigitalZoom(m_handle, 10, 20, 110, 120), 1);
    const std::filesystem::path path = m_dir.Path("snap.bmp");
    ASSERT_EQ(ZELO_CaptureBitmap(m_handle, path.string().c_str()), 1);
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    const std::size_t rowBytes = (kWidth * 3 + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), 54 + rowBytes * kHeight);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Le(bytes, 2, 4), bytes.size());
    EXPECT_EQ(Le(bytes, 10, 4), 54u);
    EXPECT_EQ(Le(bytes, 18, 4), static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(Le(bytes, 22, 4), static_cast<std::uint32_t>(kHeight)) << "positive: bottom-up";
    EXPECT_EQ(Le(bytes, 28, 2), 24u);
    EXPECT_EQ(Le(bytes, 30, 4), 0u) << "uncompressed";
    EXPECT_GE(
        test_support::LoadBitmap(path.string()).Psnr(ReferencePictures(VideoCodec::H264, 3)[2]),
        kSamePicture);
    EXPECT_EQ(FilesLeft(), 1u);
}

TEST_F(SnapshotTest, ReplacesAnExistingFile) {
    const std::filesystem::path path = m_dir.Path("snap.bmp");
    std::ofstream(path) << "old";
    SendFrames(1);
    ASSERT_EQ(ZELO_CaptureBitmap(m_handle, path.string().c_str()), 1);
    EXPECT_EQ(test_support::LoadBitmap(path.string()).Width(), kWidth);
    EXPECT_EQ(FilesLeft(), 1u);
}

// The temporary file's name does not grow with the target's: a name of the
// longest legal length is written, and the files there are left alone.
TEST_F(SnapshotTest, ALongestNameIsWrittenAndNeighboursStay) {
    const std::filesystem::path path = m_dir.Path(std::string(251, 'n') + ".bmp");
    std::ofstream(m_dir.Path("snap.bmp.partial-1-1")) << "mine";
    SendFrames(1);
    ASSERT_EQ(ZELO_CaptureBitmap(m_handle, path.string().c_str()), 1);
    EXPECT_EQ(test_support::LoadBitmap(path.string()).Width(), kWidth);
    EXPECT_EQ(FilesLeft(), 2u);
}

// Zoom rectangles are in picture pixels, right and bottom exclusive.
TEST_F(SnapshotTest, ZoomRectanglesInsideThePictureAreAcceptedOthersRefused) {
    struct Case {
        int left, top, right, bottom;
        int result;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1},                                // the whole picture again
        {0, 0, kWidth, kHeight, 1},                     // all of it
        {10, 20, 110, 120, 1},                          // a part
        {kWidth - 1, kHeight - 1, kWidth, kHeight, 1},  // one pixel
        {-1, 0, 10, 10, 0},                             // starts outside
        {0, -1, 10, 10, 0},
        {0, 0, kWidth + 1, 10, 0},  // ends outside
        {0, 0, 10, kHeight + 1, 0},
        {10, 10, 10, 20, 0},  // empty
        {10, 10, 20, 10, 0},
        {20, 10, 10, 20, 0},  // inverted
    };
    SendFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                     std::to_string(c.right) + "," + std::to_string(c.bottom));
        EXPECT_EQ(ZELO_SetDigitalZoom(m_handle, c.left, c.top, c.right, c.bottom), c.result);
    }
}

// Before the first picture its size is not known: any rectangle that could
// lie inside one is kept; it still refuses what lies inside none.
TEST_F(SnapshotTest, ZoomBeforeThePictureRefusesOnlyImpossibleRectangles) {
    EXPECT_EQ(ZELO_SetDigitalZoom(m_handle, 0, 0, 10, 10), 1);
    EXPECT_EQ(ZELO_SetDigitalZoom(m_handle, 0, 0, 5000, 5000), 1);
    EXPECT_EQ(ZELO_SetDigitalZoom(m_handle, -5, 0, 10, 10), 0);
    EXPECT_EQ(ZELO_SetDigitalZoom(m_handle, 10, 0, 10, 10), 0);
}

}  // namespace
}  // namespace media_test

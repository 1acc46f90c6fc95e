/*
 * Checks BaseFile_IO, a file reader and writer with its own buffer, against real files in a
 * temporary directory. The first fixture opens ten digits, so the next byte read shows where the
 * position really is. From there the tests pin down what Seek, Tell and GetSize return, how a
 * short read leaves a failed state that lasts until a new Open, which modes open, and how sizes
 * beyond 32 bits are reported. The second fixture uses a file larger than two buffers to reach the
 * buffer's edges, the lending of bytes in place and the number of system calls. A standard stream
 * serves as the reference for a long pseudo-random walk.
 */
#include "reader/BaseFile_IO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "HostLocale.h"
#include "RecordingWriter.h"

namespace {

using fixtures::Bytes;
using fixtures::TempDir;

// Passing flags selects the two-argument Open; tests that leave them out get the fixed read-write
// mode instead.
constexpr int kReadBinary = FILE_IO_READ | FILE_IO_BINARY;

// The digit at offset n is the character n, so reading '7' proves that the position was 7.
Bytes Digits() {
    Bytes bytes;
    bytes.Raw("0123456789");
    return bytes;
}

// Reads one byte; -1 when none arrives.
int NextByte(BaseFile_IO& file) {
    char c = 0;
    // The cast to unsigned char keeps a byte such as 0xFF at 255; as a signed char it would come
    // out as -1, the mark for nothing read.
    return file.Read(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

// Members are destroyed in reverse order, so m_file ends before m_path and m_dir, the directory
// its file lives in. Keep m_dir declared first.
class BaseFile_IOTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.Write("digits.bin", Digits());
        // A fatal failure in SetUp makes the framework leave out the test body, so the tests can
        // take an open file at position 0 for granted.
        ASSERT_TRUE(m_file.Open(m_path.c_str(), kReadBinary));
    }

    TempDir m_dir;
    std::string m_path;
    BaseFile_IO m_file;
};

struct SeekCase {
    const char* name;
    int readFirst;  // bytes read before the seek
    int offset;
    int origin;
    // What Seek returns depends on the origin: begin gives the new position, end and current give
    // the distance moved from there, and an unknown origin gives the unchanged position. EndBack
    // moves to 7 but returns -3.
    int result;
    // A seek past the end is allowed and Tell shows it, 20 in a file of 10 bytes; a seek before
    // the start fails and Tell gives -1.
    int tellAfter;
    int nextByte;  // -1: the next read finds nothing
};

class BaseFile_IOSeekTest : public BaseFile_IOTest,
                            public ::testing::WithParamInterface<SeekCase> {};

// The order matters: NextByte comes last because a read that finds nothing puts the file in the
// failed state. In BeginBeyondEnd, Tell has to see 20 before that read turns it into -1.
TEST_P(BaseFile_IOSeekTest, ReportsAndMoves) {
    const SeekCase& c = GetParam();
    std::vector<char> skipped(10);
    ASSERT_EQ(m_file.Read(skipped.data(), c.readFirst), c.readFirst);
    EXPECT_EQ(m_file.Seek(c.offset, c.origin), c.result);
    EXPECT_EQ(m_file.Tell(), c.tellAfter);
    EXPECT_EQ(NextByte(m_file), c.nextByte);
}

// Origins as numbers: 0 begin, 1 end, 2 current, anything else none.
INSTANTIATE_TEST_SUITE_P(Origins, BaseFile_IOSeekTest,
                         ::testing::Values(SeekCase{"BeginInside", 2, 4, 0, 4, 4, '4'},
                                           SeekCase{"BeginAtEnd", 0, 10, 0, 10, 10, -1},
                                           SeekCase{"BeginBeyondEnd", 0, 20, 0, 20, 20, -1},
                                           SeekCase{"BeginBeforeStart", 3, -1, 0, -1, -1, -1},
                                           SeekCase{"EndBack", 0, -3, 1, -3, 7, '7'},
                                           SeekCase{"EndItself", 2, 0, 1, 0, 10, -1},
                                           SeekCase{"CurrentStill", 4, 0, 2, 0, 4, '4'},
                                           SeekCase{"CurrentBack", 4, -4, 2, -4, 0, '0'},
                                           SeekCase{"CurrentForward", 2, 3, 2, 3, 5, '5'},
                                           SeekCase{"OtherOriginStays", 2, 5, 3, 2, 2, '2'},
                                           SeekCase{"NegativeOriginStays", 6, 1, -1, 6, 6, '6'}),
                         [](const ::testing::TestParamInfo<SeekCase>& param) {
                             // The framework builds the test's name from this, so a case name must
                             // be unique in the list and made of letters, digits or underscores,
                             // without spaces.
                             return param.param.name;
                         });

TEST_F(BaseFile_IOTest, BackwardCurrentSeekRereadsTheSameBytes) {
    char first[4] = {};
    char again[4] = {};
    ASSERT_EQ(m_file.Read(first, 4), 4);
    // The position goes from 4 to 0, but the result is the distance, -4, not the new position.
    ASSERT_EQ(m_file.Seek(-4, FILE_IO_CURRENT), -4);
    ASSERT_EQ(m_file.Read(again, 4), 4);
    EXPECT_EQ(std::string(first, 4), "0123");
    EXPECT_EQ(std::string(again, 4), "0123");
}

TEST_F(BaseFile_IOTest, ShortReadLeavesTheFailedState) {
    char buffer[10] = {};
    ASSERT_EQ(m_file.Seek(6, FILE_IO_BEGIN), 6);
    // Ten bytes are asked for at offset 6 and four exist. The four are delivered, and the
    // shortfall alone causes the failed state checked below.
    EXPECT_EQ(m_file.Read(buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");

    EXPECT_EQ(m_file.Read(buffer, 1), 0);
    EXPECT_EQ(m_file.Tell(), -1);
    EXPECT_EQ(m_file.GetSize(), -1);
    EXPECT_EQ(m_file.Seek(0, FILE_IO_BEGIN), -1);
    // In the failed state a relative seek returns 0, not -1: position and size both count as -1,
    // and -1 minus -1 is 0, as StreamReference::Seek works it out. A result of 0 is therefore no
    // proof that a relative seek worked; Tell is.
    EXPECT_EQ(m_file.Seek(-2, FILE_IO_CURRENT), 0);
    EXPECT_EQ(m_file.Seek(-2, FILE_IO_END), 0);
    // Nothing above brings the stream back.
    EXPECT_EQ(m_file.Read(buffer, 1), 0);
    EXPECT_EQ(m_file.Tell(), -1);
}

TEST_F(BaseFile_IOTest, EmptyAndNullReadsChangeNothing) {
    char buffer[4] = {};
    ASSERT_EQ(m_file.Seek(3, FILE_IO_BEGIN), 3);
    EXPECT_EQ(m_file.Read(buffer, 0), 0);
    // A null buffer gives 0 although four bytes were asked for, yet unlike a short read it leaves
    // the position at 3 and the file readable.
    EXPECT_EQ(m_file.Read(nullptr, 4), 0);
    EXPECT_EQ(m_file.Tell(), 3);
    EXPECT_EQ(NextByte(m_file), '3');
}

TEST_F(BaseFile_IOTest, GetSizeKeepsThePosition) {
    char buffer[3] = {};
    ASSERT_EQ(m_file.Read(buffer, 3), 3);
    // Finding the size must not disturb reading, even with bytes already buffered: the position
    // stays 3 and the next byte is '3'.
    EXPECT_EQ(m_file.GetSize(), 10);
    EXPECT_EQ(m_file.Tell(), 3);
    EXPECT_EQ(NextByte(m_file), '3');
}

TEST_F(BaseFile_IOTest, NullPathKeepsTheOpenFile) {
    ASSERT_EQ(NextByte(m_file), '0');
    // A null path is turned down before the open file is touched, in both overloads. A path that
    // merely cannot be opened does close the earlier file, as the next test shows.
    EXPECT_FALSE(m_file.Open(nullptr));
    EXPECT_FALSE(m_file.Open(nullptr, kReadBinary));
    EXPECT_EQ(m_file.Tell(), 1);
    EXPECT_EQ(NextByte(m_file), '1');
}

TEST_F(BaseFile_IOTest, FailedOpenClosesTheFileOpenBefore) {
    EXPECT_FALSE(m_file.Open(m_dir.Path("missing.bin").string().c_str(), kReadBinary));
    // After the failed Open the object holds no file, and it answers as in the failed state: -1
    // for the position and no byte to read.
    EXPECT_EQ(m_file.Tell(), -1);
    EXPECT_EQ(NextByte(m_file), -1);
}

TEST_F(BaseFile_IOTest, OpenModes) {
    const std::string missing = m_dir.Path("missing.bin").string();
    struct Case {
        const char* name;
        // A reference, so the strings must outlive the table; m_path and missing both do.
        const std::string& path;
        std::optional<int> flags;  // none: the fixed read-write mode
        bool opens;
    };
    const Case cases[] = {
        {"read-write existing", m_path, std::nullopt, true},
        {"read-write missing", missing, std::nullopt, false},
        {"binary read existing", m_path, kReadBinary, true},
        {"binary read missing", missing, kReadBinary, false},
        {"no mode bit", m_path, 0, false},
        {"only unknown bits", m_path, 0x2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseFile_IO file;
        const bool opened =
            c.flags ? file.Open(c.path.c_str(), *c.flags) : file.Open(c.path.c_str());
        EXPECT_EQ(opened, c.opens);
        // Also confirms that a refused Open leaves nothing readable behind in a new object.
        EXPECT_EQ(NextByte(file), c.opens ? '0' : -1);
    }
    // The read-write mode needs an existing file. Had it created one for the missing path, this
    // would find it.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(BaseFile_IOTest, WritesThroughTheReadWriteMode) {
    BaseFile_IO file;
    ASSERT_TRUE(file.Open(m_path.c_str()));
    ASSERT_EQ(file.Seek(8, FILE_IO_BEGIN), 8);
    // Three bytes at offset 8 replace '8' and '9' and add one more, so the size goes from 10 to
    // 11.
    EXPECT_EQ(file.Write("xyz", 3), 3);
    EXPECT_EQ(file.GetSize(), 11);
    // Closed before the second stream looks at the file, so the comparison does not depend on
    // bytes still held back by the writer.
    file.Close();
    std::ifstream back(m_path, std::ios::binary);
    // Room for one byte more than the 11 expected, so that a file that came out too long would
    // show up. The resize to gcount then cuts the string to what was really read.
    std::string content(12, '\0');
    back.read(content.data(), 12);
    content.resize(static_cast<size_t>(back.gcount()));
    EXPECT_EQ(content, "01234567xyz");
}

// Makes a file impossible to open for writing, also for a user that may
// write any file (root): there the file is made immutable as well.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path path) : m_path(std::move(path)) {
        using std::filesystem::perms;
        std::filesystem::permissions(m_path,
                                     perms::owner_write | perms::group_write | perms::others_write,
                                     std::filesystem::perm_options::remove);
#if defined(__linux__)
        // Removing the write permissions does not stop root, so the result is probed first and the
        // immutable flag is set only when writing still works. If the file system refuses the
        // flag, m_immutable stays false and the file stays writable, which the test checks for.
        if (Writable()) m_immutable = SetImmutable(true);
#endif
    }
    ~ReadOnlyFile() {
#if defined(__linux__)
        // Must come before the permissions are changed: Linux refuses to change the mode of an
        // immutable file, and to delete it too. For that reason the object also has to end before
        // its temporary directory does.
        if (m_immutable) SetImmutable(false);
#endif
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
    // A copy would undo the protection a second time, or while the first object still relies on
    // it.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool Writable() const {
        // Opening with in and out together needs an existing file and does not truncate it, so the
        // probe leaves the content alone.
        std::fstream probe(m_path, std::ios::in | std::ios::out | std::ios::binary);
        return probe.is_open();
    }

private:
#if defined(__linux__)
    bool SetImmutable(bool on) const {
        // Opened for reading only, since the flags can be changed through such a descriptor and
        // opening an immutable file for writing is refused.
        const int fd = ::open(m_path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        // The flags are read, one bit is changed and the whole set is written back, which keeps
        // the file's other flags. If reading them fails, the && below skips the write, so a set
        // that was not read is not stored.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    // True only when this object set the flag, so the destructor does not try to clear one it did
    // not set.
    bool m_immutable = false;
#endif
    std::filesystem::path m_path;
};

TEST_F(BaseFile_IOTest, ReadOnlyFileOpensForReadingOnly) {
    m_file.Close();
    ReadOnlyFile readOnly(m_path);
    // Where neither the permissions nor the flag hold this user back, the read-write Open would
    // succeed and the check below would say nothing about the class.
    if (readOnly.Writable()) GTEST_SKIP() << "this user may write read-only files";
    BaseFile_IO file;
    EXPECT_FALSE(file.Open(m_path.c_str()));
    EXPECT_TRUE(file.Open(m_path.c_str(), kReadBinary));
    EXPECT_EQ(NextByte(file), '0');
}

// Sets or removes one environment variable for a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied at once, because the pointer from getenv may become invalid when
        // Set changes the variable. No value means the variable was not there before, and the
        // destructor then removes it again.
        if (const char* old = std::getenv(name)) m_previous = old;
        Set(value);
    }
    ~ScopedEnv() { Set(m_previous ? m_previous->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const char* value) {
#if defined(_WIN32)
        _putenv_s(m_name.c_str(), value ? value : "");
#else
        if (value) {
            // The last argument asks for an existing value to be replaced; with 0, setenv would
            // leave it as it was.
            setenv(m_name.c_str(), value, 1);
        } else {
            unsetenv(m_name.c_str());
        }
#endif
    }

    std::string m_name;
    std::optional<std::string> m_previous;
};

// Opening needs no process-wide locale: the host's stays as it set it.
TEST_F(BaseFile_IOTest, OpenLeavesTheHostsLocaleAsItWas) {
    testsupport::HostLocale host;
    if (!host.IsSet()) GTEST_SKIP() << "no locale but the classic one is installed";
    const testsupport::LocaleNames before = testsupport::LocaleNames::Now();
    // The host's locale must differ from the classic one, or an Open that reset the locale to "C"
    // would go unnoticed.
    ASSERT_NE(before.runtime, "C");
    const struct {
        std::string path;
        // Both outcomes are tried, since a locale changed during Open could also be left behind on
        // the way out of a failure.
        bool opens;
    } cases[] = {{m_path, true}, {m_dir.Path("missing.bin").string(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        BaseFile_IO file;
        EXPECT_EQ(file.Open(c.path.c_str(), kReadBinary), c.opens);
        EXPECT_EQ(testsupport::LocaleNames::Now(), before);
        EXPECT_EQ(file.Open(c.path.c_str()), c.opens);
        EXPECT_EQ(testsupport::LocaleNames::Now(), before);
    }
}

TEST_F(BaseFile_IOTest, OpensWhenTheUserLocaleCannotBeMade) {
    // LC_ALL overrides the other locale variables and LANG is the fallback, so with both set to a
    // name no system has, building the user's locale from the environment fails. An Open that
    // depended on it would fail here.
    ScopedEnv lcAll("LC_ALL", "xx_NOWHERE.NOPE");
    ScopedEnv lang("LANG", "xx_NOWHERE.NOPE");
    const testsupport::LocaleNames before = testsupport::LocaleNames::Now();
    BaseFile_IO file;
    EXPECT_TRUE(file.Open(m_path.c_str(), kReadBinary));
    EXPECT_EQ(NextByte(file), '0');
    EXPECT_EQ(testsupport::LocaleNames::Now(), before);
}

// Sparse files whose length is out of the signed 32-bit range, with a
// marker at the end: the int members say -1, the 64-bit ones the place.
TEST(BaseFile_IOLargeTest, PositionsBeyondInt32) {
    TempDir dir;
    const auto path = dir.Path("large.bin");
    struct Case {
        std::uint64_t size;
        int reported;
    };
    // The first size is the largest int and is reported as it is; one byte more gives -1. The last
    // two would pass for 100 and 7 if only their low 32 bits were kept, so they catch a plain
    // cast.
    const Case cases[] = {{0x7FFFFFFFull, 0x7FFFFFFF},
                          {0x80000000ull, -1},
                          {0x100000000ull + 100, -1},
                          {0x100000000ull * 3 + 7, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        {
            fixtures::SparseFile file(path);
            file.Write(Digits());
            // Ten digits, the hole and ten more digits add up to c.size, which puts the second '0'
            // exactly ten bytes before the end.
            file.Hole(c.size - 20);
            file.Write(Digits());
            file.Close();
        }
        BaseFile_IO file;
        ASSERT_TRUE(file.Open(path.string().c_str(), kReadBinary));
        EXPECT_EQ(file.GetSize(), c.reported);
        EXPECT_EQ(file.GetSize64(), static_cast<std::int64_t>(c.size));
        EXPECT_EQ(file.Tell(), 0);
        EXPECT_EQ(NextByte(file), '0');

        const std::int64_t last = static_cast<std::int64_t>(c.size) - 10;
        EXPECT_EQ(file.Seek(-10, FILE_IO_END), -10);
        EXPECT_EQ(file.Tell64(), last);
        // This depends on the position, not on the size: for the size 0x80000000 GetSize gives -1,
        // but the position 2147483638 still fits in an int and Tell reports it.
        EXPECT_EQ(file.Tell(), last <= INT32_MAX ? static_cast<int>(last) : -1);
        EXPECT_EQ(NextByte(file), '0');
        // Relative moves count the distance also out there.
        EXPECT_EQ(file.Seek(4, FILE_IO_CURRENT), 4);
        // Reading '0' left the position at last + 1, and four further is last + 5, where '5' lies.
        // Reading it leaves last + 6, the distance the next seek takes back to the start of the
        // file.
        EXPECT_EQ(NextByte(file), '5');
        EXPECT_EQ(file.Seek64(-(last + 6), FILE_IO_CURRENT), -(last + 6));
        EXPECT_EQ(NextByte(file), '0');
        EXPECT_EQ(file.Seek64(last + 9, FILE_IO_BEGIN), last + 9);
        EXPECT_EQ(NextByte(file), '9');
        EXPECT_EQ(NextByte(file), -1);
        // The read past the last byte failed, so even the 64-bit position is -1 now; for the
        // larger files Tell gave -1 before that merely because the place did not fit.
        EXPECT_EQ(file.Tell64(), -1);
    }
}

}  // namespace

namespace {

// The class's contract as a standard file stream gives it: the reference
// that the buffered reading is held against.
class StreamReference {
public:
    bool Open(const std::string& path) {
        m_stream.close();
        // Closing a stream that is not open sets its fail bit, and an earlier short read leaves
        // bits as well; clear removes both before the new open.
        m_stream.clear();
        m_stream.open(path, std::ios::in | std::ios::binary);
        return m_stream.is_open();
    }
    int Read(char* buffer, int length) {
        // A read that meets the end sets the fail bit as well as the end bit. From then on tellg
        // gives -1 and seekg does nothing, which is the lasting failed state expected of the
        // class.
        m_stream.read(buffer, length);
        return static_cast<int>(m_stream.gcount());
    }
    int Tell() {
        const std::streamoff position = m_stream.tellg();
        return position < 0 ? -1 : static_cast<int>(position);
    }
    int GetSize() {
        // The size is found by going to the end and back again. On a failed stream neither seek
        // moves and tellg stays -1, so the result is -1.
        const std::streamoff position = m_stream.tellg();
        m_stream.seekg(0, std::ios::end);
        const std::streamoff size = m_stream.tellg();
        m_stream.seekg(position, std::ios::beg);
        return size < 0 ? -1 : static_cast<int>(size);
    }
    int Seek(int offset, int origin) {
        switch (origin) {
            case FILE_IO_BEGIN:
                m_stream.seekg(offset, std::ios::beg);
                return Tell();
            case FILE_IO_CURRENT: {
                const int base = Tell();
                m_stream.seekg(offset, std::ios::cur);
                // A seek to before the start fails and makes Tell -1, so the difference is not the
                // offset asked for: from 4 with offset -10 it is -1 - 4 = -5.
                return Tell() - base;
            }
            case FILE_IO_END: {
                const int base = GetSize();
                m_stream.seekg(offset, std::ios::end);
                return Tell() - base;
            }
            default:
                return Tell();
        }
    }

private:
    std::ifstream m_stream;
};

class BaseFile_IOBufferTest : public ::testing::Test {
protected:
    static constexpr int kBuffer = BaseFile_IO::kBufferBytes;
    static constexpr int kRefill = BaseFile_IO::kFirstRefillBytes;
    // Two full buffers and a tail, so that a read can cross a buffer's edge, jump past the
    // buffered bytes and still meet the end of the file with less than a buffer left.
    static constexpr int kSize = 2 * kBuffer + 1000;

    void SetUp() override {
        m_bytes = fixtures::Payload(kSize, 3);
        m_path = m_dir.Write("pattern.bin", Bytes(m_bytes));
        ASSERT_TRUE(m_file.Open(m_path.c_str(), kReadBinary));
    }

    // The file's bytes from position on, as many as there are up to length.
    std::string FileBytes(int position, int length) const {
        // Cuts the range at the end of the file, as a short read does: from kSize - 50 with a
        // length of kBuffer it gives 50 bytes, and from beyond the end an empty string.
        const int end = std::min(kSize, position + length);
        return position >= end ? std::string()
                               : std::string(m_bytes.begin() + position, m_bytes.begin() + end);
    }

    std::string ReadString(int length) {
        std::string out(static_cast<std::size_t>(length), '\0');
        // The string shrinks to the count Read returned, so a comparison with FileBytes checks the
        // length and the bytes together.
        out.resize(static_cast<std::size_t>(m_file.Read(out.data(), length)));
        return out;
    }

    TempDir m_dir;
    std::vector<uint8_t> m_bytes;
    std::string m_path;
    BaseFile_IO m_file;
};

// Reads and seeks at and across the edges of the buffered bytes.
TEST_F(BaseFile_IOBufferTest, ReadsAndSeeksAtTheBufferEdges) {
    struct Step {
        const char* name;
        int seekOffset;  // from the start; -1: no seek
        int readLength;
    };
    // The steps share one open file and build on each other: what is buffered at one step is left
    // by those before it, so changing their order changes what they test.
    const Step steps[] = {
        {"first refill ends", 0, kRefill},
        {"straight on across it", -1, 24},
        {"back inside the buffered bytes", kRefill - 10, 20},
        {"a read just below the bypass size", 3, kBuffer - 1},
        {"a read of the bypass size", 5, kBuffer},
        {"straight on from what it read ahead", -1, 100},
        {"a read across the buffer's capacity", kBuffer - 12, 24},
        {"jump far ahead, read a header", 2 * kBuffer, 24},
        {"jump back before the buffer", 100, 24},
        {"a read that ends at the last byte", kSize - 30, 30},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.seekOffset >= 0) {
            ASSERT_EQ(m_file.Seek(step.seekOffset, FILE_IO_BEGIN), step.seekOffset);
        }
        const int position = m_file.Tell();
        EXPECT_EQ(ReadString(step.readLength), FileBytes(position, step.readLength));
        EXPECT_EQ(m_file.Tell(), position + step.readLength);
    }
}

// Bytes lent where they lie: the file's bytes, then the padding's zeros,
// whatever lies after them; what the zeros replaced comes back at the end of
// the loan, and a loan that cannot be made leaves the position where it was.
TEST_F(BaseFile_IOBufferTest, LendsBytesFollowedByZeros) {
    struct Loan {
        const char* name;
        int start;
        int length;
        bool lent;
    };
    constexpr int kPad = BaseFile_IO::kLoanPadding;
    const Loan loans[] = {
        {"the first bytes", 0, 100, true},
        {"straight on, beyond the first refill", 100, 20000, true},
        {"across the end of the buffered bytes", 20000, 30000, true},
        {"as long as the buffer", 7, kBuffer, true},
        {"right after that one", 7 + kBuffer, 1000, true},
        {"longer than the buffer", 0, kBuffer + 1, false},
        {"up to the file's last byte", kSize - 500, 500, true},
        {"past the file's end", kSize - 500, 501, false},
        {"back at the start", 0, 24, true},
    };
    for (const Loan& loan : loans) {
        SCOPED_TRACE(loan.name);
        const char* bytes = m_file.Lend(loan.start, loan.length);
        // Fatal on a mismatch, because the lines below read through the pointer.
        ASSERT_EQ(bytes != nullptr, loan.lent);
        if (!loan.lent) {
            // A refused loan leaves the file at the loan's start and still usable. Asking for 501
            // bytes when 500 are left is not a short read: Tell is not -1, and the next loan
            // works.
            EXPECT_EQ(m_file.Tell(), loan.start);
            continue;
        }
        EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(loan.length)),
                  FileBytes(loan.start, loan.length));
        EXPECT_EQ(std::string(bytes + loan.length, kPad), std::string(kPad, '\0'));
        // Only the bytes asked for count as consumed; the zeros after them do not move the
        // position.
        EXPECT_EQ(m_file.Tell(), loan.start + loan.length);
        m_file.EndLoan();
        // The bytes after the loan read as the file's again.
        const int after = std::min(kPad, kSize - (loan.start + loan.length));
        // After the loan that ends at the last byte, after is 0. An empty read does not fail the
        // file, so the loans that follow still find it usable.
        EXPECT_EQ(ReadString(after), FileBytes(loan.start + loan.length, after));
    }
}

// Memory at every distance from the bytes' offset in their page, where some
// processors copy slowly and the class copies another way: the same bytes.
TEST_F(BaseFile_IOBufferTest, ReadsIntoMemoryAtAnyPageOffset) {
    constexpr int kPage = BaseFile_IO::kPageBytes;
    const int lengths[] = {24, 2100, 4096 + 63, kBuffer + 100};
    // Room for the longest read, kBuffer + 100, plus up to one page lost to rounding up and up to
    // one page for the target's offset.
    std::vector<char> memory(static_cast<std::size_t>(kBuffer + 2 * kPage + 200));
    // Rounds the address up to the start of a page, which works because the page size is a power
    // of two. With pages of 4096, address 5000 becomes 9095 and, with the low bits cleared, 8192.
    const auto pageStart =
        (reinterpret_cast<std::uintptr_t>(memory.data()) + kPage - 1) & ~std::uintptr_t{kPage - 1};
    char* const page = reinterpret_cast<char*>(pageStart);
    const int position = 1000;
    for (const int length : lengths) {
        for (int distance = 0; distance <= 80; distance += 7) {
            SCOPED_TRACE(testing::Message() << length << " bytes, " << distance << " past");
            ASSERT_EQ(m_file.Seek(position, FILE_IO_BEGIN), position);
            // With a distance of 0 the target has the same offset in its page as position has in
            // the file's pages; larger distances move it up to 77 bytes further on.
            char* const target = page + (position + distance) % kPage;
            ASSERT_EQ(m_file.Read(target, length), length);
            EXPECT_EQ(std::string(target, static_cast<std::size_t>(length)),
                      FileBytes(position, length));
            EXPECT_EQ(m_file.Tell(), position + length);
        }
    }
}

#if defined(__linux__)
// The process's read system calls and the bytes they read so far.
std::pair<long long, long long> ReadCalls() {
    // Reading this file is itself counted, so a difference between two calls holds slightly more
    // than the walk's own reads. The limits in the test below leave room for that.
    std::ifstream io("/proc/self/io");
    long long calls = -1;
    long long bytes = -1;
    for (std::string key; io >> key;) {
        long long value = 0;
        io >> value;
        if (key == "syscr:") calls = value;
        if (key == "rchar:") bytes = value;
    }
    return {calls, bytes};
}

// A walk over headers close together reads through what lies between them
// in growing blocks; one over headers far apart reads little at each.
TEST_F(BaseFile_IOBufferTest, AWalkReadsThroughShortGapsAndJumpsLongOnes) {
    const struct {
        int spacing;
        long long mostCalls;
        long long mostBytes;
    } cases[] = {
        {84, 40, 2 * kSize},
        {400, 40, 2 * kSize},
        {BaseFile_IO::kReadThroughBytes - 64, 60, 2 * kSize},
        {20000, kSize / 20000 + 4, (kSize / 20000 + 4) * kRefill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        // Opened anew for each spacing, so that neither buffered bytes nor the block size reached
        // in one walk helps the next.
        ASSERT_TRUE(m_file.Open(m_path.c_str(), kReadBinary));
        const auto before = ReadCalls();
        // The last header has to fit whole: a short read would fail the file.
        for (int at = 0; at + 24 <= kSize; at += c.spacing) {
            ASSERT_EQ(m_file.Seek(at, FILE_IO_BEGIN), at);
            ASSERT_EQ(ReadString(24), FileBytes(at, 24));
        }
        const auto after = ReadCalls();
        EXPECT_LE(after.first - before.first, c.mostCalls);
        EXPECT_LE(after.second - before.second, c.mostBytes);
    }
}
#endif

TEST_F(BaseFile_IOBufferTest, RelativeSeeksInsideAndBeyondTheBuffer) {
    ASSERT_EQ(ReadString(24), FileBytes(0, 24));
    const struct {
        int offset;
        int tellAfter;
    } cases[] = {
        {60, 84},                                // inside the first refill
        {-84, 0},                                // back to its first byte
        {kRefill, kRefill},                      // its end exactly
        {kBuffer, kBuffer + kRefill},            // far beyond
        {-1, kBuffer + kRefill - 1},             // just before the new buffer
        {kSize, kSize + kBuffer + kRefill - 1},  // beyond the end of the file
    };
    // Each offset counts from the row before, because the four bytes read are taken back at the
    // end of the round. From 24 the first row goes 60 on to 84, and the second 84 back to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(m_file.Seek(c.offset, FILE_IO_CURRENT), c.offset);
        EXPECT_EQ(m_file.Tell(), c.tellAfter);
        EXPECT_EQ(ReadString(4), FileBytes(c.tellAfter, 4));
        // The last row lies beyond the end, where the read gets nothing and fails the file, so
        // there is nothing to take back.
        if (c.tellAfter + 4 <= kSize) {
            ASSERT_EQ(m_file.Seek(-4, FILE_IO_CURRENT), -4);
        }
    }
    // The read beyond the end failed; nothing brings the file back.
    EXPECT_EQ(m_file.Tell(), -1);
    EXPECT_EQ(m_file.Seek(0, FILE_IO_BEGIN), -1);
    EXPECT_EQ(ReadString(1), "");
}

TEST_F(BaseFile_IOBufferTest, ShortReadAcrossTheEndOfABufferedFile) {
    ASSERT_EQ(m_file.Seek(kSize - 100, FILE_IO_BEGIN), kSize - 100);
    ASSERT_EQ(ReadString(50), FileBytes(kSize - 100, 50));
    EXPECT_EQ(ReadString(kBuffer), FileBytes(kSize - 50, 50));
    EXPECT_EQ(m_file.Tell(), -1);
    EXPECT_EQ(m_file.GetSize(), -1);
    // The target, 60 bytes back, may still lie in the buffer, but the failed state comes first:
    // the distance is 0 and no byte can be read.
    EXPECT_EQ(m_file.Seek(-60, FILE_IO_CURRENT), 0);
    EXPECT_EQ(ReadString(1), "");
}

// A file that grows while open: what was read stays, what follows is read anew.
TEST_F(BaseFile_IOBufferTest, AFileThatGrowsIsReadOn) {
    ASSERT_EQ(m_file.Seek(kSize - 10, FILE_IO_BEGIN), kSize - 10);
    // Reads exactly up to the last byte. That is not a short read, so the file does not fail and
    // can go on once more bytes are there.
    ASSERT_EQ(ReadString(10), FileBytes(kSize - 10, 10));
    {
        // The inner block closes this writer, which puts its bytes into the file before the size
        // is asked for.
        std::ofstream more(m_path, std::ios::binary | std::ios::app);
        more << "grown";
    }
    // The size must come from the file as it is now, not from a value kept since Open.
    EXPECT_EQ(m_file.GetSize(), kSize + 5);
    EXPECT_EQ(ReadString(5), "grown");
}

// A walk of reads and seeks of every size around the buffer's edges, against
// the standard stream; a failed state on both sides reopens both.
TEST_F(BaseFile_IOBufferTest, AgreesWithTheStandardStreamOnAWalk) {
    StreamReference reference;
    ASSERT_TRUE(reference.Open(m_path));
    const int lengths[] = {0,           1,           23,          24,    84,
                           kRefill - 1, kRefill,     kRefill + 1, 20000, kBuffer - 1,
                           kBuffer,     kBuffer + 1, kSize};
    const int offsets[] = {-kBuffer, -kRefill - 1, -84,     -24,   -1,      0,
                           1,        60,           kRefill, 20000, kBuffer, kSize};
    const int places[] = {0, kRefill, kBuffer - 1, kBuffer, kSize - 24, kSize, kSize + 5};
    // A fixed seed and the engine's standardized output give the same walk on each run, so a step
    // number from a failure can be reproduced.
    std::mt19937 random(20240115);
    std::vector<char> mine(kSize + 1);
    std::vector<char> theirs(kSize + 1);
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        const auto pick = [&](const auto& table) { return table[random() % std::size(table)]; };
        // Reads take two of the six values, so about a third of the steps move data and change
        // what is buffered; the rest split evenly between the three origins and the size.
        switch (random() % 6) {
            case 0:
            case 1: {
                const int length = pick(lengths);
                const int got = m_file.Read(mine.data(), length);
                ASSERT_EQ(got, reference.Read(theirs.data(), length));
                ASSERT_EQ(std::memcmp(mine.data(), theirs.data(), static_cast<std::size_t>(got)),
                          0);
                break;
            }
            case 2: {
                const int offset = pick(offsets);
                ASSERT_EQ(m_file.Seek(offset, FILE_IO_CURRENT),
                          reference.Seek(offset, FILE_IO_CURRENT));
                break;
            }
            case 3: {
                const int place = pick(places);
                ASSERT_EQ(m_file.Seek(place, FILE_IO_BEGIN), reference.Seek(place, FILE_IO_BEGIN));
                break;
            }
            case 4: {
                // Negated, the places count back from the end: 0 stays at the end, kSize reaches
                // the first byte and kSize + 5 lands before the start, which fails both sides.
                const int offset = -pick(places);
                ASSERT_EQ(m_file.Seek(offset, FILE_IO_END), reference.Seek(offset, FILE_IO_END));
                break;
            }
            default:
                ASSERT_EQ(m_file.GetSize(), reference.GetSize());
                break;
        }
        ASSERT_EQ(m_file.Tell(), reference.Tell());
        // Both positions were just found equal, so -1 means both have failed. Without reopening,
        // the remaining steps would only compare one failed state with another.
        if (m_file.Tell() < 0) {
            ASSERT_TRUE(m_file.Open(m_path.c_str(), kReadBinary));
            ASSERT_TRUE(reference.Open(m_path));
        }
    }
}

}  // namespace

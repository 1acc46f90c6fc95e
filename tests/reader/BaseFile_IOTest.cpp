#include "reader/BaseFile_IO.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "RecordingWriter.h"

namespace {

using fixtures::Bytes;
using fixtures::TempDir;

constexpr int kReadBinary = FILE_IO_READ | FILE_IO_BINARY;

Bytes Digits() {
    Bytes bytes;
    bytes.Raw("0123456789");
    return bytes;
}

// Reads one byte; -1 when none arrives.
int NextByte(BaseFile_IO& file) {
    char c = 0;
    return file.Read(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

class BaseFile_IOTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.Write("digits.bin", Digits());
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
    int result;
    int tellAfter;
    int nextByte;  // -1: the next read finds nothing
};

class BaseFile_IOSeekTest : public BaseFile_IOTest,
                            public ::testing::WithParamInterface<SeekCase> {};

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
                             return param.param.name;
                         });

TEST_F(BaseFile_IOTest, BackwardCurrentSeekRereadsTheSameBytes) {
    char first[4] = {};
    char again[4] = {};
    ASSERT_EQ(m_file.Read(first, 4), 4);
    ASSERT_EQ(m_file.Seek(-4, FILE_IO_CURRENT), -4);
    ASSERT_EQ(m_file.Read(again, 4), 4);
    EXPECT_EQ(std::string(first, 4), "0123");
    EXPECT_EQ(std::string(again, 4), "0123");
}

TEST_F(BaseFile_IOTest, ShortReadLeavesTheFailedState) {
    char buffer[10] = {};
    ASSERT_EQ(m_file.Seek(6, FILE_IO_BEGIN), 6);
    EXPECT_EQ(m_file.Read(buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");

    EXPECT_EQ(m_file.Read(buffer, 1), 0);
    EXPECT_EQ(m_file.Tell(), -1);
    EXPECT_EQ(m_file.GetSize(), -1);
    EXPECT_EQ(m_file.Seek(0, FILE_IO_BEGIN), -1);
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
    EXPECT_EQ(m_file.Read(nullptr, 4), 0);
    EXPECT_EQ(m_file.Tell(), 3);
    EXPECT_EQ(NextByte(m_file), '3');
}

TEST_F(BaseFile_IOTest, GetSizeKeepsThePosition) {
    char buffer[3] = {};
    ASSERT_EQ(m_file.Read(buffer, 3), 3);
    EXPECT_EQ(m_file.GetSize(), 10);
    EXPECT_EQ(m_file.Tell(), 3);
    EXPECT_EQ(NextByte(m_file), '3');
}

TEST_F(BaseFile_IOTest, NullPathKeepsTheOpenFile) {
    ASSERT_EQ(NextByte(m_file), '0');
    EXPECT_FALSE(m_file.Open(nullptr));
    EXPECT_FALSE(m_file.Open(nullptr, kReadBinary));
    EXPECT_EQ(m_file.Tell(), 1);
    EXPECT_EQ(NextByte(m_file), '1');
}

TEST_F(BaseFile_IOTest, FailedOpenClosesTheFileOpenBefore) {
    EXPECT_FALSE(m_file.Open(m_dir.Path("missing.bin").string().c_str(), kReadBinary));
    EXPECT_EQ(m_file.Tell(), -1);
    EXPECT_EQ(NextByte(m_file), -1);
}

TEST_F(BaseFile_IOTest, OpenModes) {
    const std::string missing = m_dir.Path("missing.bin").string();
    struct Case {
        const char* name;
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
        EXPECT_EQ(NextByte(file), c.opens ? '0' : -1);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(BaseFile_IOTest, WritesThroughTheReadWriteMode) {
    BaseFile_IO file;
    ASSERT_TRUE(file.Open(m_path.c_str()));
    ASSERT_EQ(file.Seek(8, FILE_IO_BEGIN), 8);
    EXPECT_EQ(file.Write("xyz", 3), 3);
    EXPECT_EQ(file.GetSize(), 11);
    file.Close();
    std::ifstream back(m_path, std::ios::binary);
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
        if (Writable()) m_immutable = SetImmutable(true);
#endif
    }
    ~ReadOnlyFile() {
#if defined(__linux__)
        if (m_immutable) SetImmutable(false);
#endif
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool Writable() const {
        std::fstream probe(m_path, std::ios::in | std::ios::out | std::ios::binary);
        return probe.is_open();
    }

private:
#if defined(__linux__)
    bool SetImmutable(bool on) const {
        const int fd = ::open(m_path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    bool m_immutable = false;
#endif
    std::filesystem::path m_path;
};

TEST_F(BaseFile_IOTest, ReadOnlyFileOpensForReadingOnly) {
    m_file.Close();
    ReadOnlyFile readOnly(m_path);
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
            setenv(m_name.c_str(), value, 1);
        } else {
            unsetenv(m_name.c_str());
        }
#endif
    }

    std::string m_name;
    std::optional<std::string> m_previous;
};

// Restores the global locale that a test changes.
class GlobalLocaleGuard {
public:
    GlobalLocaleGuard() : m_saved(std::locale()) {}
    ~GlobalLocaleGuard() { std::locale::global(m_saved); }
    GlobalLocaleGuard(const GlobalLocaleGuard&) = delete;
    GlobalLocaleGuard& operator=(const GlobalLocaleGuard&) = delete;

private:
    std::locale m_saved;
};

std::optional<std::locale> AnyLocaleButClassic() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "de_DE.UTF-8", "POSIX.UTF-8"}) {
        try {
            return std::locale(name);
        } catch (const std::runtime_error&) {
        }
    }
    return std::nullopt;
}

void ExpectClassicLocale() {
    EXPECT_EQ(std::locale().name(), "C");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(BaseFile_IOTest, EveryOpenLeavesTheClassicGlobalLocale) {
    GlobalLocaleGuard guard;
    const auto other = AnyLocaleButClassic();
    if (!other) GTEST_SKIP() << "no locale but the classic one is installed";
    const struct {
        std::string path;
        bool opens;
    } cases[] = {{m_path, true}, {m_dir.Path("missing.bin").string(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::locale::global(*other);
        ASSERT_NE(std::locale().name(), "C");
        BaseFile_IO file;
        EXPECT_EQ(file.Open(c.path.c_str(), kReadBinary), c.opens);
        ExpectClassicLocale();
        std::locale::global(*other);
        EXPECT_EQ(file.Open(c.path.c_str()), c.opens);
        ExpectClassicLocale();
    }
}

TEST_F(BaseFile_IOTest, OpensWhenTheUserLocaleCannotBeMade) {
    GlobalLocaleGuard guard;
    ScopedEnv lcAll("LC_ALL", "xx_NOWHERE.NOPE");
    ScopedEnv lang("LANG", "xx_NOWHERE.NOPE");
    BaseFile_IO file;
    EXPECT_TRUE(file.Open(m_path.c_str(), kReadBinary));
    EXPECT_EQ(NextByte(file), '0');
    ExpectClassicLocale();
}

// A sparse file whose length is out of the signed 32-bit range.
TEST(BaseFile_IOLargeTest, PositionsBeyondInt32AreMinusOne) {
    TempDir dir;
    const auto path = dir.Path("large.bin");
    fixtures::WriteFile(path, Digits());
    struct Case {
        std::uintmax_t size;
        int reported;
    };
    const Case cases[] = {{0x7FFFFFFFu, 0x7FFFFFFF}, {0x80000000u, -1}, {0x80000000u + 100, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::filesystem::resize_file(path, c.size);
        BaseFile_IO file;
        ASSERT_TRUE(file.Open(path.string().c_str(), kReadBinary));
        EXPECT_EQ(file.GetSize(), c.reported);
        EXPECT_EQ(file.Tell(), 0);
        EXPECT_EQ(NextByte(file), '0');
        file.Seek(0, FILE_IO_END);
        EXPECT_EQ(file.Tell(), c.reported);
    }
}

}  // namespace

// Temporary files beside a target: created fresh and exclusively, moved in
// place in one rename (replacing, or never replacing), removed otherwise,
// and never anything else removed.
#include "TemporaryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingWriter.h"

namespace {

// Binary mode keeps Windows from translating line ends. A file that cannot be opened reads as an
// empty string, so a missing target fails the comparison with its expected text.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Directory iteration has no fixed order, so the names are sorted to compare with a list.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A failed ASSERT leaves only this function; the calling test runs on, though it is marked as
// failed.
void Put(TemporaryFile& file, const std::string& text) {
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.Stream()), text.size());
}

// Each test has a folder of its own, so Names shows only what that test left behind.
class TemporaryFileTest : public ::testing::Test {
protected:
    std::string Target(const std::string& name) const { return m_dir.Path(name).string(); }
    fixtures::TempDir m_dir;
};

TEST_F(TemporaryFileTest, IsAFreshFileOfItsOwnBesideTheTarget) {
    // 255 characters is the longest name that common file systems take. A temporary name made by
    // adding to the target's would be too long to create.
    const std::string target = Target(std::string(255, 'n'));
    TemporaryFile first(target);
    TemporaryFile second(target);
    EXPECT_NE(first.Path(), second.Path());
    for (const TemporaryFile* file : {&first, &second}) {
        const std::filesystem::path path(file->Path());
        EXPECT_EQ(path.parent_path(), m_dir.Root());
        EXPECT_TRUE(path.filename().string().starts_with(".lp-"));
        EXPECT_LT(path.filename().string().size(), 32u);
    }
    EXPECT_EQ(Names(m_dir.Root()).size(), 2u);
}

TEST_F(TemporaryFileTest, MovesInPlaceReplacingOrNot) {
    const struct {
        const char* what;
        bool targetExists;
        bool replace;
        std::error_code result;
        const char* contents;
    } cases[] = {
        {"new target", false, false, {}, "ours"},
        {"replaced", true, true, {}, "ours"},
        {"kept", true, false, std::make_error_code(std::errc::file_exists), "theirs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = Target("out.bin");
        // Clears the target of the case before; in the first case there is none, which is no
        // error.
        std::filesystem::remove(target);
        {
            // The inner block ends the file's life before the checks. In the "kept" case the move
            // fails, so the destructor has to remove the temporary file for out.bin to be the only
            // name left.
            TemporaryFile file(target);
            Put(file, "ours");
            // Appears after the temporary file was made, as another run's would.
            if (c.targetExists) std::ofstream(target) << "theirs";
            EXPECT_EQ(file.MoveInPlace(c.replace), c.result);
        }
        EXPECT_EQ(Contents(target), c.contents);
        EXPECT_EQ(Names(m_dir.Root()), std::vector<std::string>{"out.bin"});
    }
}

TEST_F(TemporaryFileTest, ALinkAtTheTargetIsReplacedNotFollowed) {
    const std::string victim = Target("victim.txt");
    std::ofstream(victim) << "victim";
    const std::string target = Target("out.bin");
    std::error_code linked;
    std::filesystem::create_symlink(victim, target, linked);
    // MinGW's C++ library under Wine makes no symbolic links.
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
    TemporaryFile file(target);
    Put(file, "ours");
    // The result is an error code, so false means that the move succeeded.
    ASSERT_FALSE(file.MoveInPlace(true));
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_EQ(Contents(target), "ours");
    EXPECT_EQ(Contents(victim), "victim");
}

TEST_F(TemporaryFileTest, WithoutAMoveOnlyItsOwnFileGoes) {
    // A name that a simpler scheme might choose for its temporary file; it must survive untouched.
    std::ofstream(Target("out.bin.part")) << "user's";
    {
        TemporaryFile file(Target("out.bin"));
        Put(file, "ours");
    }
    EXPECT_EQ(Names(m_dir.Root()), std::vector<std::string>{"out.bin.part"});
    // The file is created in the constructor, so a missing folder shows there as an exception, not
    // later at the move.
    EXPECT_THROW(TemporaryFile(Target("missing/out.bin")), std::system_error);
}

}  // namespace

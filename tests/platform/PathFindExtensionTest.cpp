// The player decides by PathFindExtensionA whether it can open a path. On
// Windows this runs against the shell's function, elsewhere against our own;
// the table holds for both. (The suite is not named after the function,
// which windows.h defines as a macro.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace {

struct ExtensionCase {
    std::string path;
    std::string extension;  // text from the returned pointer to the end
};

TEST(PathExtension, IsFoundInTheLastComponentAsWindowsFindsIt) {
    const std::vector<ExtensionCase> cases = {
        {"C:\\rec\\day.qrd", ".qrd"},
        {"C:/rec/day.kt7", ".kt7"},
        {"day.tar.qrd", ".qrd"},
        {"day", ""},
        {"", ""},
        {"day.", "."},
        {"C:\\rec\\day.", "."},
        // A backslash ends a component, a slash does not.
        {"C:\\rec.d\\day", ""},
        {"C:\\rec.d\\", ""},
        {"/data/rec.d/day", ".d/day"},
        {"C:\\rec.d/day", ".d/day"},
        {"rec.d/", ".d/"},
        // A space ends a candidate extension; one before the dot does not.
        {"C:\\my recordings\\day one.qrd", ".qrd"},
        {"day.qrd old", ""},
        {"day.qrd ", ""},
        {"day.old copy.kt7", ".kt7"},
        {"C:\\rec.old copy\\day", ""},
        // A leading dot starts the extension.
        {".qrd", ".qrd"},
        {"C:\\rec\\.hidden", ".hidden"},
    };
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        const char* path = c.path.c_str();
        const char* found = PathFindExtensionA(path);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found), c.extension);
        // To the dot or to the terminating zero of the argument itself.
        EXPECT_EQ(found + std::strlen(found), path + c.path.size());
    }
}

TEST(PathExtension, OfNullIsNull) { EXPECT_EQ(PathFindExtensionA(nullptr), nullptr); }

}  // namespace

/*
 * Checks the naming rule as plain path arithmetic, then checks existence against real files in a
 * test directory. The first test compares paths only; the second builds one good copy and several
 * near misses.
 */
#include "library/LocalCopy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/testing/TestDir.h"

namespace library {
namespace {

TEST(LocalCopy, NamePartsMustEachBeOneComponent) {
    struct Case {
        const char* md5;
        const char* suffix;
        const char* expected;  // nullptr: no local copy
    };
    const Case cases[] = {
        {"d41d8cd9", "mp3", "d41d8cd9.mp3"},
        {"d41d8cd9", "MP4", "d41d8cd9.MP4"},
        {"a.b", "html", "a.b.html"},
        {"", "mp3", nullptr},
        {"d41d8cd9", "", nullptr},
        {".", "mp3", nullptr},
        {"..", "mp3", nullptr},
        {"d41d8cd9", "..", nullptr},
        {"../escape", "mp3", nullptr},
        {"sub/file", "mp3", nullptr},
        {"d41d8cd9", "mp3/../../x", nullptr},
        {"/etc/passwd", "mp3", nullptr},
        {"back\\slash", "mp3", nullptr},
    };
    // The test never creates this folder, since path() is judged here by its result alone.
    const std::filesystem::path folder = "/caches/u/Treasury";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.md5) + " | " + c.suffix);
        auto p = LocalCopy::path(folder, c.md5, c.suffix);
        if (!c.expected) {
            EXPECT_FALSE(p);
        } else {
            // ASSERT, not EXPECT: the next line dereferences p, which must not be empty.
            ASSERT_TRUE(p);
            EXPECT_EQ(*p, folder / c.expected);
        }
    }
}

TEST(LocalCopy, PresentOnlyWhenTheFileIsThereAndTheNameIsSafe) {
    base::TestDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before
    // exists() looks.
    std::ofstream(dir.path() / "abc.mp3") << "id3";
    // Has the right name for a copy but is a directory, so exists() must still say false.
    std::filesystem::create_directory(dir.path() / "folder.mp4");
    // A file the unsafe name would reach if it were joined blindly.
    std::filesystem::create_directory(dir.path() / "sub");
    std::ofstream(dir.path() / "sub" / "x.mp3") << "id3";

    EXPECT_TRUE(LocalCopy::exists(dir.path(), "abc", "mp3"));
    // The suffix is part of the name: abc.mp3 does not count as abc.mp4.
    EXPECT_FALSE(LocalCopy::exists(dir.path(), "abc", "mp4"));
    EXPECT_FALSE(LocalCopy::exists(dir.path(), "folder", "mp4"));
    EXPECT_FALSE(LocalCopy::exists(dir.path(), "sub/x", "mp3"));
}

}  // namespace
}  // namespace library

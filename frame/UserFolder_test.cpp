#include "frame/UserFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/testing/FileModes.h"
#include "platform/base/testing/TestDir.h"

namespace frame {
namespace {

namespace fs = std::filesystem;

class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::AppHome::setRoot(dir.path());
        parent.update([](HelperRecord& record) { record.userId = "20003"; });
        caches = dir.path() / "Library" / "Caches";
    }
    void put(const fs::path& file, const std::string& text) { ASSERT_TRUE(base::writeFileAtomic(file, text)); }
    std::string read(const fs::path& file) { return base::readFile(file).value_or("(none)"); }

    base::TestDir dir;
    Helper parent;
    fs::path caches;
};

// Her folder is made hers and found again; what lay at its path without her note,
// an earlier version's folder of a child whose display name was her id, is kept
// aside and never read as hers.
TEST_F(UserFolderTest, AFolderIsHersOnlyWhenItSaysSo) {
    const fs::path mine = caches / "20003";
    ASSERT_EQ(StringHelper::getUserPath(parent), mine.string());
    ASSERT_TRUE(base::makeFolders(mine / "Treasury"));
    put(mine / "Treasury" / "song.mp3", "an earlier child's download");

    ASSERT_TRUE(UserFolder::prepare(parent));
    EXPECT_FALSE(base::exists(mine / "Treasury"));
    EXPECT_EQ(read(caches / "20003.unclaimed" / "Treasury" / "song.mp3"), "an earlier child's download");
    EXPECT_EQ(read(mine / UserFolder::kOwnerNote), "20003");
    EXPECT_EQ(base::notPrivateBelow(mine), std::vector<std::string>{});

    // Her own downloads stay hers at the next sign-in.
    put(mine / "Treasury" / "story.mp3", "hers");
    ASSERT_TRUE(UserFolder::prepare(parent));
    EXPECT_EQ(read(mine / "Treasury" / "story.mp3"), "hers");

    // A note naming someone else, or a file where the folder belongs: set aside too,
    // each under a name of its own.
    put(mine / UserFolder::kOwnerNote, "20001");
    ASSERT_TRUE(UserFolder::prepare(parent));
    EXPECT_EQ(read(caches / "20003.unclaimed.2" / "Treasury" / "story.mp3"), "hers");
    ASSERT_TRUE(base::removeAll(mine));
    put(mine, "not a folder");
    ASSERT_TRUE(UserFolder::prepare(parent));
    EXPECT_EQ(read(caches / "20003.unclaimed.3"), "not a folder");
    EXPECT_TRUE(base::isDirectory(mine));

    parent.clear();
    EXPECT_FALSE(UserFolder::prepare(parent));
}

}  // namespace
}  // namespace frame

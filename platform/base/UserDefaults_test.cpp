#include "platform/base/UserDefaults.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/testing/TestDir.h"

namespace base {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { file_ = dir_.path() / "Preferences" / "defaults.json"; }
    TestDir dir_;
    fs::path file_;
};

TEST_F(UserDefaultsTest, EveryKindOfValueSurvivesARestart) {
    const Json classList =
        Json::parse(R"([{"classId":"3","className":"大一班","teacherList":[null,{"teacherId":7}]}])");
    {
        UserDefaults d(file_);
        d.set("account", "13800000000");
        d.set("__audioTimeKey", 90);
        d.set("ratio", 0.5);
        d.set("kwMessageBeep", true);
        d.set("classList", classList);
        d.set("info", Json{{"k", "v"}});
        d.set("gone", "x");
        d.remove("gone");
    }
    UserDefaults d(file_);  // a new start reads the file
    EXPECT_EQ(d.string("account"), "13800000000");
    EXPECT_EQ(d.integer("__audioTimeKey"), 90);
    EXPECT_EQ(d.string("__audioTimeKey"), "90");  // loose reading, as replies
    EXPECT_DOUBLE_EQ(d.number("ratio"), 0.5);
    EXPECT_TRUE(d.boolean("kwMessageBeep"));
    EXPECT_EQ(d.array("classList"), classList);  // nulls inside are kept
    EXPECT_EQ(d.dictionary("info"), (Json{{"k", "v"}}));
    EXPECT_EQ(d.array("info"), std::nullopt);
    EXPECT_FALSE(d.contains("gone"));
    EXPECT_EQ(d.string("missing"), std::nullopt);
    EXPECT_EQ(d.integer("missing"), 0);
    EXPECT_TRUE(d.synchronize());
}

TEST_F(UserDefaultsTest, SettingNullRemovesTheKey) {
    UserDefaults d(file_);
    d.set("classList", Json::array());
    d.set("classList", nullptr);
    EXPECT_FALSE(d.contains("classList"));
    EXPECT_FALSE(UserDefaults(file_).contains("classList"));
}

TEST_F(UserDefaultsTest, CorruptFileIsSetAsideAndTheSettingsStartEmpty) {
    for (const std::string bad : {"{\"account\": ", "[1,2]", "\x01\x02garbage"}) {
        ASSERT_TRUE(removeAll(file_.parent_path()));
        ASSERT_TRUE(writeFileAtomic(file_, bad));
        UserDefaults d(file_);
        EXPECT_FALSE(d.contains("account")) << bad;
        fs::path aside = file_;
        aside += ".corrupt";
        EXPECT_EQ(readFile(aside), bad);
        d.set("account", "a");  // writing works again
        EXPECT_EQ(UserDefaults(file_).string("account"), "a");
    }
}

// A file that is there but cannot be read now (here a link that loops, as an I/O
// error or a refused permission would) is no bad file: it is not set aside nor written
// over, and once it reads, its settings are kept under what was set meanwhile.
TEST_F(UserDefaultsTest, AFileThatCannotBeReadNowIsKeptAndReadAgainBeforeAWrite) {
    fs::create_directories(file_.parent_path());
    fs::create_symlink(file_.filename(), file_);
    UserDefaults d(file_);
    d.set("classId", "3");
    EXPECT_FALSE(d.synchronize());
    EXPECT_TRUE(fs::is_symlink(file_));
    fs::path aside = file_;
    aside += ".corrupt";
    EXPECT_FALSE(fs::exists(aside));

    fs::remove(file_);
    ASSERT_TRUE(writeFileAtomic(file_, R"({"account":"13800000000","classId":"1"})"));
    EXPECT_TRUE(d.synchronize());
    UserDefaults again(file_);
    EXPECT_EQ(again.string("account"), "13800000000");
    EXPECT_EQ(again.string("classId"), "3");

    // A file held and then gone leaves nothing to keep: the next write makes a new one.
    fs::remove(file_);
    fs::create_symlink(file_.filename(), file_);
    UserDefaults gone(file_);
    gone.set("classId", "3");
    EXPECT_FALSE(gone.synchronize());
    fs::remove(file_);
    gone.set("classId", "4");
    EXPECT_TRUE(gone.synchronize());
    EXPECT_EQ(UserDefaults(file_).string("classId"), "4");
}

TEST_F(UserDefaultsTest, WritesFromManyThreadsAreAllKept) {
    {
        UserDefaults d(file_);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&d, t] {
                for (int i = 0; i < 25; ++i) d.set("k" + std::to_string(t) + "_" + std::to_string(i), i);
            });
        }
        for (auto& t : threads) t.join();
    }
    UserDefaults d(file_);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) EXPECT_EQ(d.integer("k" + std::to_string(t) + "_" + std::to_string(i)), i);
    }
}

// The settings' folder removed while the application runs (the home cleared) comes
// back with the next change.
TEST_F(UserDefaultsTest, StandardWritesAgainAfterItsFolderWasRemoved) {
    auto saved = AppHome::root();
    AppHome::setRoot(dir_.path() / "home3");
    UserDefaults::standard().set("ClassId", "5");
    std::filesystem::remove_all(dir_.path() / "home3/Library/Preferences");
    UserDefaults::standard().set("ClassId", "6");
    UserDefaults reread(dir_.path() / "home3/Library/Preferences/defaults.json");
    EXPECT_EQ(reread.string("ClassId"), "6");
    AppHome::setRoot(saved);
}

TEST_F(UserDefaultsTest, StandardFollowsTheApplicationHome) {
    auto saved = AppHome::root();
    AppHome::setRoot(dir_.path() / "home1");
    UserDefaults::standard().set("ClassId", "5");
    AppHome::setRoot(dir_.path() / "home2");
    EXPECT_FALSE(UserDefaults::standard().contains("ClassId"));
    AppHome::setRoot(dir_.path() / "home1");
    EXPECT_EQ(UserDefaults::standard().string("ClassId"), "5");
    EXPECT_TRUE(base::exists(dir_.path() / "home1/Library/Preferences/defaults.json"));
    AppHome::setRoot(saved);
}

}  // namespace
}  // namespace base

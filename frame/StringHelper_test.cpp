/*
 * Pins the exact path strings, the cleaning of awkward ids and the emoji rules. The path tests run
 * on a fixture that moves the app's home into a temporary folder and gives the parent's record the
 * user id abc, so expected paths can be written out in full. The emoji test needs neither and
 * stands on its own.
 */
#include "frame/StringHelper.h"

#include <gtest/gtest.h>

#include "frame/Helper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/testing/TestDir.h"

namespace frame {
namespace {

class StringHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root has to be set before a path is asked for, because the paths are built from
        // base::AppHome::caches().
        base::AppHome::setRoot(dir.path());
        parent.update([](HelperRecord& record) {
            record.userId = "abc";
            record.userName = "张小明";  // names no folder
        });
        // Spelled out by hand instead of being read from AppHome, so the expected side does not
        // lean on the code that the tested paths use.
        caches = (dir.path() / "Library" / "Caches").string();
    }

    base::TestDir dir;
    Helper parent;
    std::string caches;
};

TEST_F(StringHelperTest, PathsOfTheSignedInUser) {
    const std::string user = caches + "/abc";
    EXPECT_EQ(StringHelper::getUserPath(parent), user);
    EXPECT_EQ(StringHelper::getSqlitePath("abc"), caches + "/vellomar_abc.db");
    EXPECT_EQ(StringHelper::getTaskBookPath(parent), user + "/TaskBook");
    EXPECT_EQ(StringHelper::getTaskAskPath(parent, "12"), user + "/TaskBook/12");
    EXPECT_EQ(StringHelper::getTaskAnswerPath(parent, "12"), user + "/TaskBook/12/12");
    EXPECT_EQ(StringHelper::gettaskIniPath(parent, "12"), user + "/TaskBook/12/12.json");
    EXPECT_EQ(StringHelper::getTaskZipToFilePath(parent, "12"), user + "/TaskBook/12/12_a");
    EXPECT_EQ(StringHelper::GetClassCirclePath(parent), user + "/CCMessage");
    EXPECT_EQ(StringHelper::GetClassCirclePath(parent, "post1"), user + "/CCMessage/post1");
    EXPECT_EQ(StringHelper::GetClassNotiNews(parent), user + "/NotiNews");
    EXPECT_EQ(StringHelper::GetTreasuryPath(parent), user + "/Treasury");
    EXPECT_EQ(StringHelper::getAnswerTableName("12"), "answer_12");
    // Asking never creates anything.
    EXPECT_FALSE(base::exists(user));
}

TEST_F(StringHelperTest, EveryInsertedValueIsOneComponent) {
    struct Case {
        std::string id;
        std::string component;
    };
    // The NUL case passes its length, 3, because a string built from the bare literal would end
    // after the a. The last case shows that spaces and characters beyond ASCII are kept.
    const Case cases[] = {
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"a/b", "a_b"},
        {"../../etc", ".._.._etc"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"a\nb", "a_b"},
        {"班级 1", "班级 1"},
    };
    const std::string book = caches + "/abc/TaskBook/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(StringHelper::getTaskAskPath(parent, c.id), book + c.component);
        // The cleaned id appears twice, as the folder and as the stem of the name in it: an id of
        // .. gives _/__a.
        EXPECT_EQ(StringHelper::getTaskZipToFilePath(parent, c.id), book + c.component + "/" + c.component + "_a");
        EXPECT_EQ(StringHelper::GetClassCirclePath(parent, c.id), caches + "/abc/CCMessage/" + c.component);
    }
    parent.update([](HelperRecord& record) { record.userId = "../x"; });
    EXPECT_EQ(StringHelper::getUserPath(parent), caches + "/.._x");
    // With the record cleared there is no user id, and the empty value becomes the component _.
    parent.clear();
    EXPECT_EQ(StringHelper::getUserPath(parent), caches + "/_");
    EXPECT_EQ(StringHelper::getSqlitePath("a/b"), caches + "/vellomar_a_b.db");
}

TEST(StringHelperEmoji, RulesOverUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::u16string text;
        bool emoji;
    };
    // The first UTF-16 unit of a character picks the rule. The joined family therefore counts by
    // its first member, U+1F468, alone, and a keycap counts only when 20E3 is the second unit,
    // which FE0F in between prevents.
    const Case cases[] = {
        {"empty", u"", false},
        {"face (surrogate pair)", u"好\U0001F600", true},
        {"family joined by ZWJ", u"\U0001F468\u200D\U0001F469\u200D\U0001F467", true},
        {"supplementary outside the range", u"\U00020000", false},  // CJK extension B
        {"keycap digit + 20E3", u"1\u20E3", true},
        {"keycap with variation selector (second unit is FE0F)", u"1\uFE0F\u20E3", false},
        {"copyright sign", u"\u00A9", true},
        {"registered sign", u"\u00AE", true},
        {"black star 2B50", u"a\u2B50", true},
        {"heavy heart alone", u"\u2764", true},
        {"chinese text", u"你好，世界", false},
        {"latin and digits", u"abc 123", false},
        {"lone high surrogate at the end", std::u16string(u"ab") + char16_t(0xD83D), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringHelper::stringContainsEmoji(std::u16string_view(c.text)), c.emoji);
    }
    // The UTF-8 overload only converts and hands over to the UTF-16 one, so one text for each
    // outcome covers it.
    EXPECT_TRUE(StringHelper::stringContainsEmoji(std::string_view("作业😀")));
    EXPECT_FALSE(StringHelper::stringContainsEmoji(std::string_view("作业")));
}

}  // namespace
}  // namespace frame

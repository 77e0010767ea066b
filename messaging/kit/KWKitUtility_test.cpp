// The kit's texts that depend on time and on who is named: the list and chat time
// texts around midnight, and the sentences of discussion and contact notices with
// named, unnamed and counted members; and the bundle images it keeps.
#include "messaging/kit/KWKitUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "messaging/kit/KWUserInfoCache.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Resources.h"

namespace {

// Expected sentences are built from the same strings table as the results, so these tests do not
// depend on its wording.
std::string L(const char* key) { return KWKitUtility::localized(key); }

class KWKitUtilityTest : public ::testing::Test {
protected:
    // Fixes the three things the texts depend on: zone, clock and known names. The old zone is
    // read first so that TearDown can restore it. "t1" and "p1" have names, "u0" is cached with an
    // empty one, and other ids are unknown.
    void SetUp() override {
        zone_ = base::DateFormat::deviceTimeZone();
        ASSERT_TRUE(base::DateFormat::setDeviceTimeZone("Asia/Shanghai"));
        base::setClock(clock_);
        auto& users = KWUserInfoCache::sharedCache();
        users.clearCache();
        users.insertOrUpdateUserInfo(std::make_shared<KWUserInfo>("t1", "王丽老师", std::nullopt), std::string("t1"));
        users.insertOrUpdateUserInfo(std::make_shared<KWUserInfo>("p1", "李小红", std::nullopt), std::string("p1"));
        users.insertOrUpdateUserInfo(std::make_shared<KWUserInfo>("u0", "", std::nullopt), std::string("u0"));
    }
    // Zone, clock and cache are shared by the process, so whatever runs next must not find this
    // test's settings.
    void TearDown() override {
        KWUserInfoCache::sharedCache().clearCache();
        base::setClock(nullptr);
        base::DateFormat::setDeviceTimeZone(zone_);
    }
    // 2023-11-15 10:00 in Shanghai.
    std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>(1'700'013'600.0);
    std::string zone_;
};

TEST_F(KWKitUtilityTest, ListAndChatTimesByDay) {
    struct Case {
        const char* at;
        std::string list, chat;
    };
    const std::string yesterday = L("Yesterday");
    // Now is 10:00 on the 15th. Midnight that day still counts as today, 23:59 on the 13th is a
    // minute too early for yesterday, and a moment on the 16th shows its date instead of a bare
    // time.
    for (const Case& c : {Case{"2023-11-15 09:05", "09:05", "09:05"}, Case{"2023-11-15 00:00", "00:00", "00:00"},
                          Case{"2023-11-14 21:30", yesterday, yesterday + " 21:30"},
                          Case{"2023-11-13 23:59", "2023-11-13", "2023-11-13 23:59"},
                          Case{"2023-11-16 08:00", "2023-11-16", "2023-11-16 08:00"}}) {
        const auto seconds = base::DateFormat::parse(c.at, "yyyy-MM-dd HH:mm");
        // Stops before the dereference below if a case's text did not parse.
        ASSERT_TRUE(seconds) << c.at;
        const auto s = static_cast<int64_t>(*seconds);
        EXPECT_EQ(KWKitUtility::ConvertMessageTime(s), c.list) << c.at;
        EXPECT_EQ(KWKitUtility::ConvertChatMessageTime(s), c.chat) << c.at;
    }
}

TEST_F(KWKitUtilityTest, DiscussionNoticeSentencesNameCountOrFallBack) {
    struct Case {
        int64_t type;
        const char* operatorId;
        const char* extension;
        std::optional<std::string> sentence;
    };
    const std::string teacher = "王丽老师";
    // The second case splits into three ids and is counted without looking up names. The empty
    // extension still names one member, "user<>". Type 3 keeps the spaces around the new title
    // because only the member lists are trimmed.
    for (const Case& c : {
             Case{1, "t1", " p1 ", teacher + " " + L("Invite") + " 李小红 " + L("JoinDiscussion")},
             Case{1, "t1", " p1 , u7,\nu8\n",
                  teacher + " " + L("Invite") + " 3 " + L("MemberNumber") + " " + L("JoinDiscussion")},
             Case{1, "t1", "", teacher + " " + L("Invite") + " user<> " + L("JoinDiscussion")},
             Case{2, "u0", "", "user<u0> " + L("QuitDiscussion")},
             Case{3, "t1", " 一年级三班 ", teacher + " " + L("ModifyDiscussion") + "\" 一年级三班 \""},
             Case{4, "t1", "u0", "user<u0> " + L("By") + " " + teacher + " " + L("RemoveDiscussion")},
             Case{5, "t1", "1", teacher + " " + L("Close") + " " + L("InviteStatus")},
             Case{5, "t1", "0", teacher + " " + L("Open") + " " + L("InviteStatus")},
             Case{9, "t1", "p1", std::nullopt},
         }) {
        auto notice = KWDiscussionNotificationMessage::notificationWithType(c.type, c.operatorId, c.extension);
        // Compares optionals, so type 9 must give no sentence at all; an empty string would fail.
        EXPECT_EQ(KWKitUtility::__formatDiscussionNotificationMessageContent(*notice), c.sentence)
            << c.type << " " << c.extension;
    }
    // The digest of a list row goes through the same sentence.
    auto quit = KWDiscussionNotificationMessage::notificationWithType(2, std::string("t1"), std::nullopt);
    // The notice has no extension, which the builder reads as an empty text.
    EXPECT_EQ(KWKitUtility::formatMessage(quit), teacher + " " + L("QuitDiscussion"));
}

TEST_F(KWKitUtilityTest, ContactNoticeNamesAKnownSenderOnly) {
    auto named = KWContactNotificationMessage::notificationWithOperation("Request", "t1", "p1", "", std::nullopt);
    const std::string format = L("FromFriendInvitation");
    // Has to hold before the expected text is cut: without the marker, find returns npos and the
    // offsets below would wrap around.
    ASSERT_NE(format.find("%@"), std::string::npos);
    EXPECT_EQ(KWKitUtility::formatMessage(named),
              format.substr(0, format.find("%@")) + "王丽老师" + format.substr(format.find("%@") + 2));
    // One id is cached with an empty name and the other is not cached at all; both must lead to
    // the sentence without a name.
    for (const char* unnamed : {"u0", "nobody"}) {
        auto notice =
            KWContactNotificationMessage::notificationWithOperation("Request", unnamed, "p1", "", std::nullopt);
        EXPECT_EQ(KWKitUtility::formatMessage(notice), L("AddFriendInvitation")) << unnamed;
    }
}

}  // namespace

// The latest pictures asked for stay read, whoever holds them; past that many, the
// oldest is read again once nobody holds it, and one still held is still shared.
TEST(KWKitUtilityImages, TheLatestBundleImagesAreKeptAndTheRestReadAgain) {
    std::vector<std::string> names;
    // Takes the names from the folder itself, so the test is not tied to particular pictures.
    for (const auto& entry : std::filesystem::directory_iterator(gfx::Resources::folder() / "images/Kestwin.bundle")) {
        std::string name = entry.path().stem().string();
        // Cuts the name at "@", so "a@2x" and "a" both become "a". The sort then brings equal
        // names together, as std::unique drops only neighbours.
        names.push_back(name.substr(0, name.find('@')));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // The test uses names[0] to names[33], so with a limit of 32 at least 34 different names are
    // needed.
    ASSERT_GT(names.size(), KWKitUtility::kKeptImages + 1);

    // A weak pointer adds no owner, so the image can stay alive only through the kept list.
    std::weak_ptr<gfx::Image> first = KWKitUtility::imageNamed(names[0], "Kestwin.bundle");
    ASSERT_FALSE(first.expired()) << "kept, though nobody holds it";
    EXPECT_EQ(KWKitUtility::imageNamed(names[0], "Kestwin.bundle"), first.lock());
    auto held = KWKitUtility::imageNamed(names[1], "Kestwin.bundle");
    // Asks for 32 more images, names[2] to names[33]. The list is full after names[31]; names[32]
    // then pushes out the first image and names[33] the second, which lives on only through held.
    for (size_t i = 2; i < KWKitUtility::kKeptImages + 2; ++i)
        ASSERT_TRUE(KWKitUtility::imageNamed(names[i], "Kestwin.bundle")) << names[i];
    // The first fell out of the kept ones with nobody holding it: gone, and read again.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(KWKitUtility::imageNamed(names[0], "Kestwin.bundle"));
    // No longer in the kept list, yet the same object comes back, found through its weak pointer.
    EXPECT_EQ(KWKitUtility::imageNamed(names[1], "Kestwin.bundle"), held);

    EXPECT_EQ(KWKitUtility::imageNamed("no_such_image", "Kestwin.bundle"), nullptr);
    // A name that climbs out of the bundle folder gives nullptr, just as a missing one does.
    EXPECT_EQ(KWKitUtility::imageNamed("../strings/KestwinKit", "Kestwin.bundle"), nullptr);
}

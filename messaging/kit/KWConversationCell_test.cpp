// The conversation list's cell drawn from row models: the badge's numbers, the draft
// in red, the mute icon and the status text's place, the collection titles and
// placeholders, group and discussion rows with the sender's name in front, the sent
// and read status of the user's own latest message, the portrait's shape and the
// row's layout.
#include "messaging/kit/KWConversationCell.h"

#include <map>
#include <thread>

#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/kit/KWGroupCache.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/kit/KWUserInfoCache.h"

namespace {

// The application's answers: users and groups it knows.
class Directory : public KWIMUserInfoDataSource, public KWIMGroupInfoDataSource {
public:
    std::map<std::string, std::string> users, groups;
    // Calls back before returning, with null for an unknown id. Users have no portrait address, so
    // rows in these tests stay on their placeholder.
    void getUserInfoWithUserId(const std::string& id, std::function<void(std::shared_ptr<KWUserInfo>)> done) override {
        auto it = users.find(id);
        done(it == users.end() ? nullptr : std::make_shared<KWUserInfo>(id, it->second, std::nullopt));
    }
    void getGroupInfoWithGroupId(const std::string& id, std::function<void(std::shared_ptr<KWGroup>)> done) override {
        auto it = groups.find(id);
        // A null group stands for a failed look-up, which the "gone" row below relies on.
        if (it == groups.end()) return done(nullptr);
        auto group = std::make_shared<KWGroup>();
        group->groupId = id;
        group->groupName = it->second;
        done(group);
    }
};

class ConversationCellTest : public ClientFixture {
public:
    void SetUp() override {
        ClientFixture::SetUp();
        KWIMClient::setShared(client_);
        // Starts each test without the shared kit object of the one before, so its settings and
        // data sources do not carry over.
        KWIM::setShared(nullptr);
        openStore();
        connected("me");
        directory_ = std::make_shared<Directory>();
        KWIM::sharedKWIM()->setUserInfoDataSource(directory_);
        KWIM::sharedKWIM()->setGroupInfoDataSource(directory_);
        // Built last, because the constructor reads the portrait size and style from the shared
        // kit object.
        cell_ = std::make_shared<KWConversationCell>();
        cell_->setFrame({0, 0, 320, 67});
    }
    void TearDown() override {
        // The cell goes first: its destructor still calls the shared loaders, so they and the
        // objects behind them should be in place.
        cell_.reset();
        KWIM::sharedKWIM()->clearUserInfoCache();
        KWIM::sharedKWIM()->clearGroupInfoCache();
        // The receipt settings are shared by the whole process and would otherwise reach later
        // tests.
        KWNaviDataManager::sharedInstance().setNaviDataForTesting(nullptr);
        KWIM::setShared(nullptr);
        KWIMClient::setShared(nullptr);
        ClientFixture::TearDown();
    }
    // Kind 1 is a plain row and 2 a collection. The types used below are 1 private, 2 discussion,
    // 3 group, 5 customer service and 6 system. An empty sender leaves senderUserId unset.
    static std::shared_ptr<KWConversationModel> row(unsigned kind, uint32_t type, const std::string& target,
                                                    const std::string& sender = "") {
        auto m = std::make_shared<KWConversationModel>(kind, std::any());
        m->conversationType = type;
        m->targetId = target;
        if (!sender.empty()) m->senderUserId = sender;
        m->lastestMessage = KWTextMessage::messageWithContent("hello");
        m->sentTime = 1'700'000'000'000;
        return m;
    }
    // The order matters: setDataModel may leave loader answers queued, pump runs them, and only
    // then is the finished row laid out. prepareForReuse is not called, so flags set on the cell
    // last from one draw to the next.
    void draw(const std::shared_ptr<KWConversationModel>& m) {
        cell_->setDataModel(m);
        pump();
        cell_->layoutIfNeeded();
    }
    std::string title() const { return cell_->conversationTitle()->text(); }
    std::string digest() const { return cell_->messageContentLabel()->text(); }
    // Compares image pointers, so it relies on imageNamed giving the same object for the same
    // name. The second half checks that the placeholder is what the portrait really shows.
    bool placeholderIs(const char* name) const {
        return cell_->headerImageView()->placeholderImage() == KWKitUtility::imageNamed(name, "Kestwin.bundle") &&
               cell_->headerImageView()->image() == cell_->headerImageView()->placeholderImage();
    }

    std::shared_ptr<Directory> directory_;
    std::shared_ptr<KWConversationCell> cell_;
};

TEST_F(ConversationCellTest, TheBadgeCountsToNinetyNineThenShowsDots) {
    // Covers both sides of each change: 0 hides the badge, 1 shows it, 99 is the last number and
    // 100 the first to become dots.
    const std::pair<int64_t, const char*> cases[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "···"}, {250, "···"}};
    for (const auto& [count, text] : cases) {
        auto m = row(1, 1, "p1");
        m->unreadMessageCount = count;
        draw(m);
        ASSERT_TRUE(cell_->bubbleTipView());
        EXPECT_EQ(cell_->bubbleTipView()->isHidden(), count == 0) << count;
        // A hidden badge's text is not checked.
        if (count > 0) {
            EXPECT_EQ(cell_->bubbleTipView()->text(), text);
        }
        EXPECT_EQ(cell_->bubbleTipView()->superview(), cell_->headerImageViewBackgroundView().get());
    }
}

TEST_F(ConversationCellTest, PrivateRowsTakeTheUserAndTheDraftShowsInRed) {
    directory_->users = {{"p1", "王丽老师"}, {"g-sender", "李老师"}};
    auto m = row(1, 1, "p1");
    draw(m);
    EXPECT_TRUE(placeholderIs("default_portrait_msg"));
    // Not cached yet: the loader's answer completes the row.
    EXPECT_EQ(title(), "王丽老师");
    EXPECT_EQ(m->conversationTitle, "王丽老师");
    EXPECT_EQ(digest(), "hello");
    EXPECT_EQ(cell_->messageContentLabel()->textColor(), gfx::Color::white(140.0 / 255));

    // A draft wins over the latest message, in red, and a group row puts no sender before it.
    KWUserInfoCache::sharedCache().insertOrUpdateUserInfo(
        std::make_shared<KWUserInfo>("g-sender", "李老师", std::nullopt), "g-sender");
    // Runs whatever the cache update queued before the drafts are drawn. The sender is now known,
    // so a missing name in the digest is due to the draft and not to a pending look-up.
    pump();
    // Type 1 takes the user path and type 3 the group path, which reach the digest through
    // different methods.
    for (uint32_t type : {1u, 3u}) {
        auto drafted = row(1, type, "p1", "g-sender");
        drafted->draft = "see you";
        draw(drafted);
        EXPECT_EQ(digest(), "[草稿]") << type;
        EXPECT_EQ(cell_->messageContentLabel()->textColor(), gfx::Color::fromRGB(204, 33, 33)) << type;
    }
    // An unknown user leaves the placeholder and no title.
    draw(row(1, 1, "stranger"));
    EXPECT_EQ(title(), "");
    EXPECT_TRUE(placeholderIs("default_portrait_msg"));
}

TEST_F(ConversationCellTest, TheMuteIconAndTheStatusTextShareTheDigestsLine) {
    for (bool on : {true, false}) {
        cell_->enableNotification = on;
        // The flag is set straight on the cell, so this also checks that setDataModel applies it.
        draw(row(1, 1, "p1"));
        EXPECT_EQ(cell_->conversationStatusImageView()->isHidden(), on);
        EXPECT_EQ(cell_->conversationStatusImageView()->frame(), (gfx::Rect{38, 3, 14, 14}));
        EXPECT_EQ(cell_->lastSendMessageStatusLabel()->frame(), (gfx::Rect{on ? 10.0 : 0.0, 0, 38, 20}));
    }
    // 320 wide, 67 high: portrait 13 in, title 8 right of it, time 120 wide 9 from the
    // edge, the digest ending 58 from the edge, the status box 55 wide hanging 30 up.
    EXPECT_EQ(cell_->headerImageViewBackgroundView()->frame(), (gfx::Rect{13, 10, 46, 47}));
    // The box follows the row's height, 67 - 20 = 47, while the portrait keeps its configured 46.
    EXPECT_EQ(cell_->headerImageView()->frame(), (gfx::Rect{0, 0, 46, 46}));
    EXPECT_EQ(cell_->messageCreatedTimeLabel()->frame(), (gfx::Rect{191, 11, 120, 30}));
    EXPECT_EQ(cell_->conversationTitle()->frame().minX(), 67);
    // The title stops 5 short of the time: 191 - 5 = 186.
    EXPECT_EQ(cell_->conversationTitle()->frame().maxX(), 186);
    EXPECT_EQ(cell_->messageContentLabel()->frame().minX(), 67);
    // The digest may run under the time, up to 320 - 58 = 262, and ends 10 above the bottom, 67 -
    // 10 = 57.
    EXPECT_EQ(cell_->messageContentLabel()->frame().maxX(), 262);
    EXPECT_EQ(cell_->messageContentLabel()->frame().maxY(), 57);
    EXPECT_EQ(cell_->rightContentView()->frame(), (gfx::Rect{260, 37, 55, 0}));
}

TEST_F(ConversationCellTest, CollectionRowsShowTheirTitleAndPlaceholder) {
    directory_->groups = {{"g1", "大一班家长群"}};
    const struct {
        uint32_t type;
        const char *title, *placeholder;
    } cases[] = {{1, "单聊消息", "default_portrait"},
                 {6, "系统消息", "default_portrait"},
                 {5, "客服消息", "portrait_kefu"},
                 {3, "群组消息", "default_collection_portrait"},
                 {2, "讨论组消息", "default_discussion_collection_portrait"}};
    for (const auto& c : cases) {
        // Only the group row has a target the directory knows; the others need no look-up for
        // their title.
        auto m = row(2, c.type, c.type == 3 ? "g1" : "x1");
        draw(m);
        EXPECT_EQ(title(), c.title) << c.type;
        EXPECT_EQ(m->conversationTitle, c.title) << c.type;
        EXPECT_TRUE(placeholderIs(c.placeholder)) << c.type;
    }
    // The group collection names the group of its latest conversation once known; a
    // failed look-up keeps the collection's title.
    draw(row(2, 3, "g1"));
    // The name in front is the group's, not a sender's: this row has no sender set.
    EXPECT_EQ(digest(), "大一班家长群:hello");
    draw(row(2, 3, "gone"));
    EXPECT_EQ(title(), "群组消息");
    EXPECT_EQ(digest(), "hello");
    // The discussion collection asked the server for its discussion's name.
    ASSERT_EQ(engine_.discussions.size(), 1u);
    // The cell has been given two group rows since this request, so the late error finds another
    // model and must change nothing.
    engine_.discussions[0]->OnError(30002);
    engine_.discussions.clear();  // an answered listener is gone
    pump();
}

TEST_F(ConversationCellTest, DiscussionRowsAskTheServerForTheNameAndNameTheSender) {
    directory_->users = {{"u7", "陈静老师"}};
    auto m = row(1, 2, "d1", "u7");
    draw(m);
    EXPECT_TRUE(placeholderIs("default_discussion_portrait"));
    ASSERT_EQ(engine_.discussions.size(), 1u);
    // The row must not invent a title while the request is open.
    EXPECT_EQ(title(), "");
    // The engine answers on its own thread.
    CDiscussionRecord record;
    record.discussionId.Assign("d1");
    record.name.Assign("春游讨论");
    record.conversationType = 2;
    // Off the main thread the cell's work has to be queued, so the title can appear only after
    // pump. Joining first keeps the record alive for the call and makes sure the answer is queued
    // by then.
    std::thread([&] { engine_.discussions[0]->OnDiscussionInfo(&record, 1); }).join();
    pump();
    EXPECT_EQ(title(), "春游讨论");
    EXPECT_EQ(m->conversationTitle, "春游讨论");
    // The sender's name comes from the directory, through a look-up that starts only when the
    // discussion has answered.
    EXPECT_EQ(digest(), "陈静老师:hello");

    // A discussion the server cannot give is called a discussion.
    draw(row(1, 2, "d2", "u7"));
    // The first listener was left in the list, so the new request is the second entry.
    ASSERT_EQ(engine_.discussions.size(), 2u);
    engine_.discussions[1]->OnError(ResultCode::kNotInDiscussion);
    engine_.discussions.clear();  // answered listeners are gone
    pump();
    EXPECT_EQ(title(), "讨论组");
}

TEST_F(ConversationCellTest, TheUsersOwnLatestMessageShowsSentOrReadWhereReceiptsAreOn) {
    auto navi = std::make_shared<KWNaviDataInfo>();
    navi->isOpenMessageReceipt = true;
    // Receipts are switched on for type 1 alone, given as text.
    navi->messageReceiptSupportConversationTypes = std::vector<std::string>{"1"};
    KWNaviDataManager::sharedInstance().setNaviDataForTesting(navi);
    // Status 50 is read and 30 is sent. The last two cases stay empty for different reasons: a
    // message from someone else, and a type without receipts.
    const struct {
        uint32_t type;
        const char* sender;
        uint32_t status;
        const char* text;
    } cases[] = {{1, "me", 50, "已读"}, {1, "me", 30, "已发送"}, {1, "p1", 50, ""}, {6, "me", 50, ""}};
    for (const auto& c : cases) {
        auto m = row(1, c.type, "p1", c.sender);
        m->sentStatus = c.status;
        draw(m);
        EXPECT_EQ(cell_->lastSendMessageStatusLabel()->text(), c.text) << c.sender << c.status;
    }
}

TEST_F(ConversationCellTest, ThePortraitStyleRoundsTheCorners) {
    EXPECT_EQ(cell_->headerImageView()->cornerRadius(), 4.0);
    cell_->setHeaderImagePortraitStyle(1);
    // Half the portrait's height: 46 / 2 = 23.
    EXPECT_EQ(cell_->headerImageView()->cornerRadius(), 23.0);
    // An unknown style must leave the circle from the step before.
    cell_->setHeaderImagePortraitStyle(7);
    EXPECT_EQ(cell_->headerImageView()->cornerRadius(), 23.0);
    // Existing cells are not told of this setting, so a new one is built to see it.
    KWIM::sharedKWIM()->globalConversationAvatarStyle = 1;
    EXPECT_EQ(std::make_shared<KWConversationCell>()->headerImageView()->cornerRadius(), 23.0);
    KWIM::sharedKWIM()->globalConversationAvatarStyle = 0;
}

}  // namespace

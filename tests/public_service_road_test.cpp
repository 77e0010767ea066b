// A parent and the kindergarten's public-service account, through the client library
// and the public-service screens, over real sockets against the stand-ins: find the
// account and follow it; its profile carries the two-level menu; a click item of a
// group sends its command and the account's article arrives; the article's page,
// fetched from the application server, configures itself through the script bridge
// and shows the answer; unfollowing removes the account. The same road once more
// through the screens a parent uses: the found account's profile, its chat with the
// menu in the input bar, the article's card and page, and the profile opened from the
// chat.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "messaging/client/KWIMClient.h"
#include "messaging/client/testing/ProcessEngine.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/kit/KWIM.h"
#include "messaging/publicservice/KWPublicServiceChatViewController.h"
#include "messaging/publicservice/KWPublicServiceImgTxtMsgCell.h"
#include "messaging/publicservice/KWPublicServiceProfileViewController.h"
#include "messaging/publicservice/KWPublicServiceCommandMessage.h"
#include "messaging/publicservice/KWPublicServiceRichContentMessage.h"
#include "messaging/publicservice/KWPublicServiceWebViewController.h"
#include "messaging/publicservice/PublicServiceSetup.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "standin/SchoolPublicService.h"
#include "standin/appserver/PublicServicePages.h"
#include "standin/appserver/testing/ProgramServer.h"
#include "tests/StandinWorldFixture.h"

namespace {

class Received : public KWIMClientReceiveMessageDelegate {
public:
    void onReceived(std::shared_ptr<KWMessage> message, int, std::shared_ptr<void>) override {
        std::lock_guard lock(m);
        messages.push_back(message);
    }
    std::shared_ptr<KWMessage> last() {
        std::lock_guard lock(m);
        return messages.empty() ? nullptr : messages.back();
    }
    std::mutex m;
    std::vector<std::shared_ptr<KWMessage>> messages;
};

class PublicServiceRoadTest : public StandinWorldFixture {
protected:
    static constexpr uint32_t kType = ConversationType::kPublicService;
    static constexpr const char* kParent = "20001";  // zhangxiaoming
    static constexpr const char* kChatToken = "ps-road-token";

    void wire() override {
        std::string why;
        // The program's one application server: the shared HTTP client the pages come
        // through keeps its connections until the program ends.
        app_ = standin::testing::ProgramServer::get({}, &why);
        ASSERT_TRUE(app_) << why;
        messaging_.AddAccount(kAppKey, kChatToken, kParent);
        standin::AddSchoolPublicService(*app_, service_);
    }

    void SetUp() override {
        StandinWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        base::Config::shared().set("appServerBase", app_->baseUrl());
        installPublicService();
    }

    void TearDown() override {
        window_.reset();
        StandinWorldFixture::TearDown();
        KWIMClient::setPublicServiceContentClasses({});
        KWIMClient::setPublicServiceWebViewFactory(nullptr);
    }

    void connect() {
        std::atomic<bool> connected{false};
        client_->beginChatSession(parent_);
        client_->connectWithToken(
            std::string(kChatToken), [&](const std::string&) { connected = true; },
            [](int code) { ADD_FAILURE() << "connect failed " << code; }, [] { ADD_FAILURE() << "token refused"; });
        ASSERT_TRUE(pumpUntil([&] { return connected.load(); }));
    }

    // Runs an operation with success and error blocks; its error code, or 0.
    int await(const std::function<void(KWIMClient::VoidBlock, KWIMClient::ErrorBlock)>& operation) {
        std::atomic<int> result{1};
        operation([&] { result = 0; }, [&](int code) { result = code; });
        EXPECT_TRUE(pumpUntil([&] { return result.load() != 1; }));
        return result.load();
    }

    // The type-8 accounts whose name holds `key`.
    std::vector<std::shared_ptr<KWPublicServiceProfile>> search(const std::string& key) {
        std::vector<std::shared_ptr<KWPublicServiceProfile>> found;
        std::atomic<bool> searched{false};
        client_->searchPublicServiceByType(
            kType, 0, key,
            [&](auto profiles) {
                found = profiles;
                searched = true;
            },
            [](int code) { ADD_FAILURE() << "search " << code; });
        EXPECT_TRUE(pumpUntil([&] { return searched.load(); }));
        return found;
    }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(PublicServiceRoadTest, FollowClickReadTheArticlesPageAndUnfollow) {
    client_ = std::make_shared<KWIMClient>();
    KWIMClient::setShared(client_);
    client_->init(kAppKey);
    auto received = std::make_shared<Received>();
    client_->setReceiveMessageDelegate(received, nullptr);
    connect();
    const std::string id = standin::kSchoolServiceId;

    // 1. Find the school's account and follow it.
    auto found = search("阳光");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->publicServiceId, id);
    EXPECT_FALSE(found[0]->followed);
    ASSERT_EQ(await([&](auto ok, auto fail) { client_->subscribePublicService(kType, id, true, ok, fail); }), 0);
    auto profile = client_->getPublicServiceProfile(kType, id);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name, "阳光幼儿园");
    EXPECT_TRUE(profile->followed);
    ASSERT_TRUE(profile->menu);
    ASSERT_EQ(profile->menu->menuItems.size(), 3u);

    // 2. The group's first item is a click: its command brings the article.
    const auto& group = *profile->menu->menuItems[0];
    ASSERT_EQ(group.type, KWPublicServiceMenuItem::Group);
    ASSERT_TRUE(group.subMenuItems && !group.subMenuItems->empty());
    EXPECT_FALSE(KWPublicServiceCommandMessage::messageFromMenuItem(group));
    auto command = KWPublicServiceCommandMessage::messageFromMenuItem(*group.subMenuItems->front());
    ASSERT_TRUE(command);
    std::atomic<int> sent{1};
    client_->sendMessage(
        parent_, kType, id, command, std::nullopt, std::nullopt, [&](int64_t) { sent = 0; },
        [&](int code, int64_t) { sent = code; });
    ASSERT_TRUE(pumpUntil([&] { return sent.load() != 1 && received->last() != nullptr; }));
    EXPECT_EQ(sent.load(), 0);
    EXPECT_EQ(service_.PublicServiceCommands(kParent), std::vector<std::string>{id + " CLICK notice_today"});
    auto message = received->last();
    EXPECT_EQ(message->conversationType, kType);
    EXPECT_EQ(message->targetId, id);
    auto* article = dynamic_cast<KWPublicServiceRichContentMessage*>(message->content.get());
    ASSERT_TRUE(article && article->richConent);
    EXPECT_EQ(article->richConent->title, "春游通知");
    ASSERT_TRUE(article->richConent->url);

    // 3. The article's page, shown by the screen the client makes, asks the bridge to
    // configure it and shows the answer.
    window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
    window_->makeKeyAndVisible();
    auto screen = std::dynamic_pointer_cast<KWPublicServiceWebViewController>(
        client_->getPublicServiceWebViewController(*article->richConent->url));
    ASSERT_TRUE(screen);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    window_->setRootViewController(nav);
    auto state = [&] {
        return screen->webView->stringByEvaluatingJavaScriptFromString("document.getElementById('state').innerText");
    };
    ASSERT_TRUE(pumpUntil([&] { return state() == standin::PublicServicePages::kConnected; })) << state();
    EXPECT_EQ(screen->title(), "春游通知");

    // 4. Unfollow: the account and its conversation leave the store.
    ASSERT_EQ(await([&](auto ok, auto fail) { client_->subscribePublicService(kType, id, false, ok, fail); }), 0);
    EXPECT_FALSE(client_->getPublicServiceProfile(kType, id));
    EXPECT_TRUE(service_.Follows(kParent).empty());
}

TEST_F(PublicServiceRoadTest, TheScreensFollowUseTheMenuOpenTheArticlesPageAndUnfollow) {
    client_ = std::make_shared<KWIMClient>();
    KWIMClient::setShared(client_);
    auto kit = std::make_shared<KWIM>();
    KWIM::setShared(kit);
    kit->initWithAppKey(kAppKey);
    connect();
    const std::string id = standin::kSchoolServiceId;
    ui::Screen::main().reset();
    window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
    window_->makeKeyAndVisible();
    auto root = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(root);
    window_->setRootViewController(nav);
    auto settle = [] { base::RunLoop::main().advance(1.0); };

    // 1. The found account's profile offers one button, "follow"; then enter its chat.
    auto found = search("");
    ASSERT_EQ(found.size(), 1u);
    auto profile = std::make_shared<KWPublicServiceProfileViewController>();
    profile->setServiceProfile(found[0]);
    profile->setChatSession(parent_);
    nav->pushViewController(profile, false);
    settle();
    ASSERT_EQ(profile->cellCollections()[1].size(), 1u);
    profile->actionCell->onClickEvent();
    ASSERT_TRUE(pumpUntil([&] { return profile->serviceProfile()->followed; }));
    settle();
    EXPECT_EQ(service_.Follows(kParent), std::set<std::string>{id});
    ASSERT_EQ(profile->cellCollections()[1].size(), 2u);
    profile->actionCell->onClickEvent();
    settle();
    auto chat = std::dynamic_pointer_cast<KWPublicServiceChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);

    // 2. The menu's group opens its pop-up; its first item brings the article.
    auto& bar = chat->chatSessionInputBarControl();
    ASSERT_TRUE(bar->publicServiceMenu());
    ASSERT_EQ(bar->menuContainerView()->subviews().size(), 3u);
    bar->onMenuGroupPushed(*bar->menuContainerView()->subviews()[0]);
    std::shared_ptr<ui::Button> notice;
    for (const auto& v : bar->publicServicePopupMenu()->itemViews())
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->currentTitle() == "今日通知") notice = b;
    ASSERT_TRUE(notice);
    notice->sendActionsForControlEvents(ui::ControlEventTouchDown);
    auto articleAt = [&]() -> long {
        const auto& list = chat->conversationDataRepository;
        for (size_t i = 0; i < list.size(); ++i)
            if (std::dynamic_pointer_cast<KWPublicServiceRichContentMessage>(list[i]->content))
                return static_cast<long>(i);
        return -1;
    };
    ASSERT_TRUE(pumpUntil([&] { return articleAt() >= 0; }));
    EXPECT_EQ(service_.PublicServiceCommands(kParent),
              (std::vector<std::string>{id + " entry ", id + " CLICK notice_today"}));

    // 3. The article's card opens its page, which configures itself through the bridge.
    settle();
    window_->layoutIfNeeded();
    auto card = std::dynamic_pointer_cast<KWPublicServiceImgTxtMsgCell>(
        chat->conversationMessageCollectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(articleAt(), 0)));
    ASSERT_TRUE(card);
    card->onTaped();
    settle();
    auto page = std::dynamic_pointer_cast<KWPublicServiceWebViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    auto state = [&] {
        return page->webView->stringByEvaluatingJavaScriptFromString("document.getElementById('state').innerText");
    };
    ASSERT_TRUE(pumpUntil([&] { return state() == standin::PublicServicePages::kConnected; })) << state();

    // 4. Back in the chat, its profile unfollows and goes back to the root.
    nav->popViewController(false);
    settle();
    chat->rightBarButtonItemClicked();
    settle();
    auto fromChat = std::dynamic_pointer_cast<KWPublicServiceProfileViewController>(nav->topViewController());
    ASSERT_TRUE(fromChat && fromChat->fromConversation);
    ASSERT_EQ(fromChat->cellCollections()[1].size(), 2u);
    std::static_pointer_cast<KWPublicServiceProfileActionCell>(fromChat->cellCollections()[1][1])->onClickEvent();
    ASSERT_TRUE(pumpUntil([&] { return service_.Follows(kParent).empty(); }));
    ASSERT_TRUE(pumpUntil([&] {
        base::RunLoop::main().advance(0.5);
        return nav->topViewController() == root;
    }));
    EXPECT_FALSE(client_->getPublicServiceProfile(kType, id));
}

}  // namespace

// A parent and the kindergarten's public-service account, through the client library
// and the public-service screens, over real sockets against the stand-ins: find the
// account and follow it; its profile carries the two-level menu; a click item of a
// group sends its command and the account's article arrives; the article's page,
// fetched from the application server, configures itself through the script bridge
// and shows the answer; unfollowing removes the account.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "messaging/client/KWIMClient.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/publicservice/KWPublicServiceCommandMessage.h"
#include "messaging/publicservice/KWPublicServiceRichContentMessage.h"
#include "messaging/publicservice/KWPublicServiceWebViewController.h"
#include "messaging/publicservice/PublicServiceSetup.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "standin/SchoolPublicService.h"
#include "standin/appserver/PublicServicePages.h"
#include "standin/appserver/testing/ProgramServer.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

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

class PublicServiceRoadTest : public ::testing::Test {
protected:
    static constexpr const char* kAppKey = "cubbykinder01";
    static constexpr uint32_t kType = 8;
    static constexpr const char* kParent = "20001";  // zhangxiaoming
    static constexpr const char* kChatToken = "ps-road-token";

    void SetUp() override {
        std::string why;
        // The program's one application server: the shared HTTP client the pages come
        // through keeps its connections until the program ends.
        app_ = standin::testing::ProgramServer::get({}, &why);
        ASSERT_TRUE(app_) << why;
        ASSERT_TRUE(messaging_.Start());
        messaging_.AddAccount(kAppKey, kChatToken, kParent);
        standin::AddSchoolPublicService(*app_, service_);
        navigation_.SetAppKey(kAppKey);
        navigation_.AcceptAnyToken(true);
        navigation_.SetServer("127.0.0.1:" + std::to_string(messaging_.Port()));
        ASSERT_TRUE(navigation_.Start());

        clock_ = std::make_shared<base::ManualClock>(1'700'000'000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(home_.path());
        ChannelResetForTesting();
        base::Config::shared().set("naviAddress", navigation_.Address());
        base::Config::shared().set("appServerBase", app_->baseUrl());
        installPublicService();
    }

    void TearDown() override {
        window_.reset();
        if (client_) client_->logout();
        ChannelWaitForThreads(15000);
        client_.reset();
        KWIMClient::setShared(nullptr);
        KWIMClient::setPublicServiceContentClasses({});
        KWIMClient::setPublicServiceWebViewFactory(nullptr);
        base::RunLoop::main().reset();
        base::setClock(nullptr);
        base::Config::shared().resetToDefaults();
        navigation_.Stop();
        messaging_.Stop();
    }

    bool pumpUntil(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 15); }

    void connect() {
        std::atomic<bool> connected{false};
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

    base::TestDir home_;
    std::shared_ptr<base::ManualClock> clock_;
    standin::AppServer* app_ = nullptr;
    standin::MessagingServer messaging_;
    standin::MessagingService service_{messaging_};
    standin::NavigationServer navigation_;
    std::shared_ptr<KWIMClient> client_;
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
    std::vector<std::shared_ptr<KWPublicServiceProfile>> found;
    std::atomic<bool> searched{false};
    client_->searchPublicServiceByType(kType, 0, std::string("阳光"), [&](auto profiles) {
        found = profiles;
        searched = true;
    }, [](int code) { ADD_FAILURE() << "search " << code; });
    ASSERT_TRUE(pumpUntil([&] { return searched.load(); }));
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
    client_->sendMessage(kType, id, command, std::nullopt, std::nullopt, [&](int64_t) { sent = 0; },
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

}  // namespace

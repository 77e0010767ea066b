// The class-circle composer over real loopback sockets against the stand-in
// application server: a post made before any class is chosen goes to the parent's
// first class, and a post the server refuses stays in the composer with its text,
// its pictures and the message.
#include <gtest/gtest.h>

#include "frame/AppServerRequest.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "classcircle/ReleaseNewTitleViewController.h"
#include "classcircle/WXViewController.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/testing/ProgramServer.h"

namespace {

struct PostOutcome : frame::FrameAlerts {
    std::vector<std::string> errors;
    int dismissed = 0;
    void showAlert(frame::Session&, const std::string&, const std::string&, const std::vector<std::string>&,
                   std::function<void(int)>) override {}
    void showProgressError(const std::string& text) override { errors.push_back(text); }
    void dismissProgress() override { ++dismissed; }
};

class ClassCircleRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1765300000.0));
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        ui::Screen::main().reset();
        ui::AlertView::dismissAll();
        // Made anew for each test, so the recorded errors and the dismissal count start from
        // nothing.
        shown = std::make_shared<PostOutcome>();
        frame::FrameAlerts::setCurrent(shown);
        std::string why;
        server = standin::testing::ProgramServer::get({}, &why);
        ASSERT_NE(server, nullptr) << why;
        // The server is shared by the tests here, so a fault left unspent by an earlier one would
        // otherwise refuse this one's requests.
        server->faults().clear();
        // Signing in takes its address from the server directly, but the class request below names
        // only an action and a command, so the base address has to be in place before it is sent.
        base::Config::shared().set("appServerBase", server->baseUrl());
        signIn();
        // The classes as the home screen takes them, nothing chosen yet.
        bool done = false;
        frame::AppServerRequest{.action = "StudentInfo.action", .command = "getStudentInfoV2"}.send(
            frame::Session::current(), [&](const frame::AppServerReply& reply) {
                EXPECT_EQ(frame::Session::current().classes().applyStudentInfo(reply),
                          frame::StudentInfoResult::Applied);
                done = true;
            });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        // Clears whatever choice applying the list may have made, so that a post has no selected
        // class to go by.
        frame::Session::current().classes().setSelClassId(std::nullopt);
        feed = std::make_shared<classcircle::WXViewController>();
        nav = std::make_shared<ui::NavigationController>(feed);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        base::RunLoop::main().runUntilIdle();
    }
    void TearDown() override {
        // Requests still running could call back into the screens released below, so they are
        // given time to finish first. The result is not checked: teardown goes on after the time
        // limit either way.
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        ui::AlertView::dismissAll();
        window.reset();
        nav.reset();
        feed.reset();
        frame::Session::current().classes().clear();
        frame::FrameAlerts::setCurrent(nullptr);
        base::RunLoop::main().reset();
        base::Config::shared().resetToDefaults();
        base::setClock(nullptr);
    }
    // Returns false if the condition has not come true within 5 seconds, which is why callers
    // assert on the result.
    bool pumpUntil(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 5.0); }
    void signIn() {
        bool done = false;
        net::HttpClient::shared().postForm(
            server->mobileUrl() + "StudentLogin.action?iosLogin=&tokenId=",
            {{"account", "zhangxiaoming"}, {"pwd", "123456"}}, 10,
            [&](const net::HttpResponse& r) {
                // The token, user id and name come from the reply, but the account is the literal
                // that was posted. The session has to exist before the class list is requested for
                // it.
                frame::HelperRecord session;
                session.tokenId = base::stringValue(*r.json, "tokenId");
                session.userId = base::stringValue(*r.json, "userId");
                session.userName = base::stringValue(*r.json, "userName");
                session.account = "zhangxiaoming";
                frame::Session::signIn(session);
                done = true;
            },
            [&](const net::HttpError&) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }
    // Opens the composer from the feed and fills in a photo post.
    std::shared_ptr<classcircle::ReleaseNewTitleViewController> compose(const std::string& text) {
        // Goes through the feed's own action rather than building the composer directly, so the
        // navigation stack is as a user would have it: composer on top, feed beneath. Returns null
        // if another screen came up, and callers assert on that.
        feed->AddMessageView();
        auto composer = std::dynamic_pointer_cast<classcircle::ReleaseNewTitleViewController>(nav->topViewController());
        if (!composer) return nullptr;
        composer->RadioButton(0);
        composer->InPutWords()->setText(text);
        composer->addPicture(gfx::Image::colorImage(gfx::Color::blue(), {8, 6}));
        return composer;
    }
    // Needs at least one stored post, since it takes the back of the collection. Call it only once
    // a post is known to have arrived.
    base::Json lastPost() { return server->data().collection("ccposts").back(); }

    base::TestDir dir;
    std::shared_ptr<PostOutcome> shown;
    static inline standin::AppServer* server = nullptr;  // lives for the program
    std::shared_ptr<classcircle::WXViewController> feed;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ClassCircleRoadTest, APostBeforeAnyClassIsChosenGoesToTheFirstClass) {
    const auto classes = frame::Session::current().classes().MyClassList();
    // With a single class, the first could not be told from any other, so the check on the class
    // id would prove little.
    ASSERT_GE(classes->size(), 2u);
    auto composer = compose("春游");
    ASSERT_TRUE(composer);
    composer->ReleaseMesage();
    ASSERT_TRUE(pumpUntil([&] { return nav->topViewController() == feed; }));
    const base::Json post = lastPost();
    EXPECT_EQ(base::stringOrEmpty(post, "content"), "春游");
    // The two fallbacks differ on purpose: a post without a class id reads as an empty string and
    // a class without one as "?", so two missing ids cannot pass as a match.
    EXPECT_EQ(base::stringOrEmpty(post, "classId"), classes->front().classId.value_or("?"));
    EXPECT_EQ(base::stringOrEmpty(post, "imageCount"), "1");
    EXPECT_TRUE(shown->errors.empty());
}

TEST_F(ClassCircleRoadTest, ARefusedPostStaysInTheComposerWithItsMessage) {
    standin::Fault refused;
    refused.errorCode = "10001";
    // The fault is spent by one request, so the first send is refused and the second, at the end
    // of the test, gets through.
    refused.times = 1;
    server->faults().set("sendClassSnsMessage", refused);
    const size_t before = server->data().collection("ccposts").size();
    auto composer = compose("午餐");
    ASSERT_TRUE(composer);
    composer->ReleaseMesage();
    ASSERT_TRUE(pumpUntil([&] { return !shown->errors.empty(); }));
    // Dismissals before the error do not matter, only later ones. If the count is 1 here, it must
    // still be 1 after the clock has moved on a second.
    const int dismissedAtError = shown->dismissed;
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(shown->errors.back(), "发布失败哟");
    EXPECT_EQ(shown->dismissed, dismissedAtError);  // the message stays up
    EXPECT_EQ(nav->topViewController(), composer);
    EXPECT_EQ(composer->InPutWords()->text(), "午餐");
    EXPECT_EQ(composer->AdMesPicArr().size(), 1u);
    EXPECT_EQ(server->data().collection("ccposts").size(), before);

    // Once more, and it goes.
    composer->ReleaseMesage();
    // Nothing is filled in again before this second send, so the text the server stores must be
    // what the composer kept through the refusal.
    ASSERT_TRUE(pumpUntil([&] { return nav->topViewController() == feed; }));
    EXPECT_EQ(base::stringOrEmpty(lastPost(), "content"), "午餐");
}

TEST_F(ClassCircleRoadTest, WithoutARealClassNothingIsSent) {
    // Empties the list as well as the choice, which takes away the first class that a post would
    // otherwise fall back on.
    frame::Session::current().classes().setMyClassList({});
    const size_t before = server->data().collection("ccposts").size();
    auto composer = compose("午餐");
    ASSERT_TRUE(composer);
    composer->ReleaseMesage();
    // Checked without running the loop first, so the alert has to be up by the time the call
    // returns.
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "请选择选择班级");
    // Lets queued work run before counting, so that a send merely put off by the composer would
    // have its chance to start.
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server->data().collection("ccposts").size(), before);
    EXPECT_EQ(nav->topViewController(), composer);
}

}  // namespace

// The parent's chat is made from her session at sign-in: the messaging client acts for
// her (by her user id) before her chat has connected, and her chat session ends with
// her session, however it ends.
#include "app/testing/AppTestSupport.h"
#include "app/ParentChat.h"
#include "app/ViewController.h"

namespace app {
namespace {

using ParentChatTest = testing::AppTest;

TEST_F(ParentChatTest, HerChatSessionKnowsHerBeforeAnyConnectAndEndsWithHerSession) {
    remember("zhangxiaoming", "123456");
    kit_->scriptConnectError(kKWErrorNotInitialised);  // her chat never connects
    launchHome();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_ && requestsOf("getStudentInfoV2"); }));
    settle();
    auto chat = home_->parentChat() ? home_->parentChat()->chat() : nullptr;
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->userId(), "20001");
    EXPECT_EQ(chat->userId(), frame::Session::current().parent().userId());
    EXPECT_FALSE(chat->ended());

    home_->OutLogin();
    settle();
    EXPECT_TRUE(chat->ended());
    EXPECT_EQ(KWChatSession::ownerOf(chat), "");
}

}  // namespace
}  // namespace app

// The conversation settings screen: its switches start from the stored conversation
// and the server's answer, a change goes to the client at once, and clearing asks
// for a confirmation first.
#include "messaging/kit/KWSettingViewController.h"

#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/client/KWTextMessage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

// Shows the screen in a window over the fixture's client, with one stored message in conversation
// "t1" of type 1, which is pinned beforehand so that the pin switch has a state other than its
// default to show.
class KWSettingViewControllerTest : public ClientFixture {
public:
    void SetUp() override {
        ClientFixture::SetUp();
        // The screen finds its client through sharedKWIMClient, so this one must be in place
        // before the view loads.
        KWIMClient::setShared(client_);
        openStore();
        client_->insertMessage(me_, 1, std::string("t1"), std::string("t1"), 30,
                               KWTextMessage::messageWithContent("hi"));
        client_->setConversationToTop(me_, 1, std::string("t1"), true);
        window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window_->makeKeyAndVisible();
        screen_ = std::make_shared<KWSettingViewController>();
        // These are set before the screen enters the navigation controller, because viewDidLoad
        // already queries the client with them.
        screen_->conversationType = 1;
        screen_->chat = me_;
        screen_->targetId = "t1";
        window_->setRootViewController(std::make_shared<ui::NavigationController>(screen_));
        pump();
        window_->layoutIfNeeded();
    }
    void TearDown() override {
        // Screen and window are released while the shared client is still set, so no screen is
        // left to call a null one.
        screen_.reset();
        window_.reset();
        KWIMClient::setShared(nullptr);
        ClientFixture::TearDown();
    }
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<KWSettingViewController> screen_;
};

TEST_F(KWSettingViewControllerTest, SwitchesStartFromTheStoreAndTheServersAnswer) {
    EXPECT_EQ(screen_->title(), "设置");
    EXPECT_TRUE(screen_->cell_isTop()->swich->isOn());
    // The single pending request is the status query that setSwitchState sent on load.
    ASSERT_EQ(engine_.bizAcks.size(), 1u);
    // Code 0 means success and the value 1 reaches the screen as a status other than 1, so the
    // switch goes off.
    engine_.bizAcks[0]->OnBizAck(0, 1);  // blocked
    engine_.bizAcks.clear();
    pump();
    EXPECT_FALSE(screen_->cell_newMessageNotify()->swich->isOn());
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 3);

    auto& top = *screen_->cell_isTop()->swich;
    top.setOn(false);
    // The event is what runs onClickIsTopSwitch. The store is read back without a pump, since
    // pinning takes effect within the call.
    top.sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_FALSE(client_->getConversation(1, std::string("t1"))->isTop);
    top.setOn(true);
    top.sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_TRUE(client_->getConversation(1, std::string("t1"))->isTop);

    // A change the server refuses leaves the switch where the user put it.
    auto& notify = *screen_->cell_newMessageNotify()->swich;
    // The earlier answer turned this switch off, so turning it on is a real change and sends one
    // new request.
    notify.setOn(true);
    notify.sendActionsForControlEvents(ui::ControlEventValueChanged);
    ASSERT_EQ(engine_.bizAcks.size(), 1u);
    // The non-zero code leads to the screen's empty failure callback, so nothing moves the switch
    // back.
    engine_.bizAcks[0]->OnBizAck(30002, 0);
    engine_.bizAcks.clear();
    pump();
    EXPECT_TRUE(notify.isOn());
}

TEST_F(KWSettingViewControllerTest, ClearingWaitsForOkInTheSheet) {
    std::vector<bool> results;
    screen_->clearHistoryCompletion = [&](bool ok) { results.push_back(ok); };
    // The clear cell is the third of the default cells, after the two switches.
    auto clear = std::dynamic_pointer_cast<KWConversationSettingClearMessageCell>(screen_->defaultCells()[2]);
    ASSERT_TRUE(clear);
    clear->touchBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    auto sheet = screen_->clearMsgHistoryActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "确定删除聊天记录吗？");
    // Cancelling must leave the one stored message in place and must not run the completion.
    sheet->pressButtonAtIndex(sheet->cancelButtonIndex());
    EXPECT_EQ(client_->getLatestMessages(me_, 1, std::string("t1"), 10)->size(), 1u);
    EXPECT_TRUE(results.empty());

    clear->touchBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The second press made a new sheet, so the pointer is fetched again.
    sheet = screen_->clearMsgHistoryActionSheet();
    // This button has index 0, the one index that actionSheetClickedButtonAtIndex acts on.
    sheet->pressButtonAtIndex(sheet->destructiveButtonIndex());
    EXPECT_TRUE(client_->getLatestMessages(me_, 1, std::string("t1"), 10)->empty());
    // Exactly one result shows that only the confirmed press ran the completion.
    EXPECT_EQ(results, std::vector<bool>{true});
}

}  // namespace

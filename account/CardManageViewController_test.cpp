/*
 * Runs the card list, bind and change screens against the test server and checks the labels, the
 * overlays and the requests sent. The tests start from list(), which pushes the list screen and
 * waits for its rows, then call the screens' own actions and pump until the reply has taken
 * effect. The starting data holds two cards, A1001 with role "1" and A1002 with role "2", so the
 * row counts expected below are 3 after a bind and 1 after an unbind.
 */
#include "account/CardManageViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTestSupport.h"
#include "account/ChooseRoleView.h"
#include "account/UserBindCardViewController.h"
#include "account/UserUpdateCardViewController.h"

namespace account {
namespace {

class CardTest : public testing::AccountTest {
protected:
    // Returns once the first rows are in, so a test may index dataArr() straight away. A list left
    // empty fails the expectation here.
    std::shared_ptr<CardManageViewController> list() {
        auto l = push(std::make_shared<CardManageViewController>());
        EXPECT_TRUE(pumpUntil([&] { return !l->dataArr().empty(); }));
        return l;
    }
    // Looks through the direct subviews, since chooseRoleAction() adds the picker straight onto
    // the screen's view. Null means no picker is open.
    std::shared_ptr<ChooseRoleView> picker(ui::View& in) {
        for (const auto& v : in.subviews())
            if (auto p = std::dynamic_pointer_cast<ChooseRoleView>(v)) return p;
        return nullptr;
    }
    // "?" marks an absent parameter, so it can't be mistaken for one sent with an empty value.
    static std::string param(const standin::AppRequest& r, const char* key) { return r.param(key).value_or("?"); }
};

TEST_F(CardTest, RoleNamesByCodeInRowsAndThePicker) {
    auto l = list();
    auto cell = l->cellForRowAtIndexPath(*l->tabelView(), {0, 1});
    EXPECT_EQ(static_cast<CardInfoCell&>(*cell).roleLabel()->text(), "爸爸");
    // "9" lies outside the seven codes the picker offers and must read "其他", just as "7" does.
    struct Case {
        const char* code;
        const char* name;
    } cases[] = {{"1", "妈妈"}, {"2", "爸爸"}, {"3", "奶奶"}, {"4", "爷爷"},
                 {"5", "外婆"}, {"6", "外公"}, {"7", "其他"}, {"9", "其他"}};
    CardInfoCell row;
    for (const auto& c : cases) {
        row.setCardInfo({"X", c.code});
        EXPECT_EQ(row.roleLabel()->text(), c.name) << c.code;
    }
    auto bind = push(std::make_shared<UserBindCardViewController>());
    bind->chooseRoleAction();
    auto roles = picker(*bind->view());
    ASSERT_NE(roles, nullptr);
    EXPECT_EQ(roles->dataArray(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    // Every role shows whole without scrolling, the last one too, and the panel stays on screen.
    settle();
    const auto& table = *roles->tableView();
    EXPECT_LE(table.contentSize().height, table.bounds().height());
    // The panel's bounds are converted to the screen's coordinates first, because contains()
    // compares plain numbers and both rectangles must share one origin.
    const gfx::Rect panel = table.superview()->convertRectToView(table.superview()->bounds(), bind->view().get());
    EXPECT_TRUE(bind->view()->bounds().contains(panel));
    roles->backdrop()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);  // a cancel
    EXPECT_EQ(roles->superview(), nullptr);
    EXPECT_FALSE(bind->currentRole().has_value());
}

TEST_F(CardTest, BindingChecksRoleThenNumberAndSendsTheNumberAsOneValue) {
    auto l = list();
    l->addBtnClick();
    settle();
    auto bind = std::dynamic_pointer_cast<UserBindCardViewController>(nav_->topViewController());
    ASSERT_NE(bind, nullptr);
    // Neither a role nor a number is set yet, so the message shown proves that the role is checked
    // first.
    bind->okAction();
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "请选择角色");
    bind->chooseRoleAction();
    auto roles = picker(*bind->view());
    // Rows count from zero: row 4 is the fifth code, "5", shown as "外婆".
    roles->didSelectRowAtIndexPath(*roles->tableView(), {0, 4});
    EXPECT_EQ(bind->currentRole(), "5");
    EXPECT_EQ(bind->roleLabel()->text(), "外婆");
    bind->okAction();
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "请填写卡号");
    EXPECT_TRUE(sent("userBindCard").empty());
    // The '&', the space and the '=' would split or alter a query if they went out unencoded. The
    // server must get them back as one cardId.
    bind->cardIdTF()->setText("B&2 3=4");
    bind->okAction();
    // Waits for the pop and for the refetched third row together, as the list is on top before its
    // new rows arrive.
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == l && l->dataArr().size() == 3; }));
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "绑定成功");
    EXPECT_EQ(param(sent("userBindCard").back(), "cardId"), "B&2 3=4");
    EXPECT_EQ(l->dataArr().back().cardId, "B&2 3=4");
    EXPECT_EQ(sent("getUserCardList").size(), 2u);  // fetched again on the way back
}

TEST_F(CardTest, AChangeSendsTheNewRoleAndAnUnbindTheOldOne) {
    auto l = list();
    l->modifyCardId("A1001", "1");
    settle();
    auto update = std::dynamic_pointer_cast<UserUpdateCardViewController>(nav_->topViewController());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->cardIdTF()->text(), "A1001");
    EXPECT_EQ(update->roleLabel()->text(), "妈妈");
    // This role is picked but not confirmed. The unbind below must still send "1", the role the
    // card was opened with.
    update->chooseRole("4");

    update->unbindAction();
    EXPECT_EQ(alertText(), "提示|您确定要解除绑定吗？");
    ui::AlertView::pressButton("取消");
    settle();
    EXPECT_TRUE(sent("userUnbindCard").empty());

    update->unbindAction();
    ui::AlertView::pressButton("确定");
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == l && l->dataArr().size() == 1; }));
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "解绑成功");
    EXPECT_EQ(param(sent("userUnbindCard").back(), "role"), "1");

    // Only A1002 is left after the unbind, so it is the card at index 0 in the wait below.
    l->modifyCardId("A1002", "2");
    settle();
    update = std::static_pointer_cast<UserUpdateCardViewController>(nav_->topViewController());
    update->chooseRole("6");
    update->okAction();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == l && l->dataArr()[0].role == "6"; }));
    EXPECT_EQ(param(sent("userUpdateCard").back(), "role"), "6");
}

TEST_F(CardTest, ARefusalShowsItsMessageAndKeepsTheRows) {
    auto l = list();
    // The bodies cover a numeric error code, text that is not JSON, and "10005" as a string. The
    // first and the last show the server's message, the middle one the fixed text.
    for (const auto& [body, shown] :
         {std::pair<std::string, std::string>{R"({"errorCode":3,"errorMsg":"稍后再试"})", "稍后再试"},
          {"not json", "请求失败"},
          {R"({"errorCode":"10005","errorMsg":"请重新登录"})", "请重新登录"}}) {
        standin::Fault fault;
        fault.body = body;
        server_->faults().set("getUserCardList", fault);
        // Counted before the call so that the wait is for this round's reply and not one from an
        // earlier round.
        const size_t before = sent("getUserCardList").size();
        l->getUserCardList();
        ASSERT_TRUE(replied("getUserCardList", before + 1));
        settle();
        EXPECT_EQ(ui::ProgressHUD::lastStatus(), shown);
        EXPECT_EQ(l->dataArr().size(), 2u);
    }
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);  // no sign-in offered here
    server_->faults().clear();
}

}  // namespace
}  // namespace account

/*
 * Tests alerts, and with them action sheets and the progress overlay, against the fixture's
 * window. Recorder turns delegate calls into lines of one log, so comparing the log checks order
 * and indexes together. Alerts, sheets and the overlay are reached through static functions and
 * can outlast a test body, which is why the fixture dismisses all three after each test.
 * Time-dependent steps move on through advance().
 */
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ItemButton.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

// Serves as delegate for both alerts and sheets. It does not override the will-dismiss call, so a
// "dismissed" line stands for didDismiss alone.
class Recorder : public AlertViewDelegate, public ActionSheetDelegate {
public:
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(AlertView& a, long i) override {
        // Tag and index together: button 1 of an alert tagged 12 gives "clicked 12:1".
        log.push_back("clicked " + std::to_string(a.tag()) + ":" + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long i) override {
        log.push_back("dismissed " + std::to_string(i));
    }
    void willPresentActionSheet(ActionSheet& s) override {
        // Logs the titles in index order, which lets a test check the whole button order in one
        // comparison.
        for (long i = 0; i < s.numberOfButtons(); ++i) log.push_back(s.buttonTitleAtIndex(i));
    }
    void actionSheetClickedButtonAtIndex(ActionSheet&, long i) override { log.push_back("sheet " + std::to_string(i)); }
};

class AlertViewTest : public testing::UiTest {
protected:
    void TearDown() override {
        // Runs before the base TearDown, so overlays are detached before the base fixture cleans
        // up.
        AlertView::dismissAll();
        ActionSheet::dismissAll();
        ProgressHUD::dismiss();
        UiTest::TearDown();
    }
    // The fixture owns the recorder because an alert holds its delegate weakly; a temporary would
    // be gone before the first call.
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(AlertViewTest, PressingAButtonReachesTheDelegateThenTheHandlerThenDismisses) {
    std::vector<long> handled;
    {
        // Nobody keeps the alert: a shown alert keeps itself.
        auto alert =
            std::make_shared<AlertView>("提示", "确定删除吗？", recorder_, "否", std::vector<std::string>{"是"});
        alert->setTag(12);
        alert->setHandler([&](AlertView&, long i) { handled.push_back(i); });
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        alert->show();
    }
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    // This reference keeps the alert available for the superview check after its dismissal.
    auto alert = AlertView::topAlert();
    EXPECT_EQ(alert->superview(), window_.get());
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_TRUE(AlertView::pressButton("是"));
    EXPECT_EQ(recorder_->log, (std::vector<std::string>{"clicked 12:1", "dismissed 1"}));
    EXPECT_EQ(handled, std::vector<long>{1});
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_FALSE(alert->superview());
    // The same title now finds no alert, so the press reports false.
    EXPECT_FALSE(AlertView::pressButton("是"));
}

TEST_F(AlertViewTest, ATapOnTheDrawnButtonPressesIt) {
    auto alert = std::make_shared<AlertView>("", "网络错误", recorder_, "确定");
    alert->show();
    window_->layoutIfNeeded();
    View* button = nullptr;
    // box_ is the alert's first subview, and the buttons are children of it. The message has a
    // different text, so the search ends on the button.
    for (auto& v : alert->subviews()[0]->subviews())
        if (v->visibleText() == "确定") button = v.get();
    ASSERT_TRUE(button);
    // The button's own coordinates start at its corner, so its bounds are converted before the
    // centre goes to the window.
    gfx::Rect r = button->convertRectToView(button->bounds(), nullptr);
    window_->tapAt({r.midX(), r.midY()});
    EXPECT_EQ(recorder_->log, (std::vector<std::string>{"clicked 0:0", "dismissed 0"}));
}

TEST_F(AlertViewTest, DismissWithoutAPressSkipsTheClick) {
    auto alert = std::make_shared<AlertView>("t", "m", recorder_);
    alert->show();
    // The alert has no buttons at all: dismissal passes the index on without a range check, unlike
    // a press.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(recorder_->log, (std::vector<std::string>{"dismissed 0"}));
}

TEST_F(AlertViewTest, ActionSheetIndexesPutDestructiveFirstAndCancelLast) {
    auto sheet = std::make_shared<ActionSheet>(std::nullopt, recorder_, "Cancel", "删除",
                                               std::vector<std::string>{"拍照", "相册"});
    // A button added later goes in before the cancel button, which moves to 4: destructive 0, the
    // two others 1 and 2, this one 3.
    sheet->addButtonWithTitle("更多");
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 4);
    sheet->showInView(window_.get());
    EXPECT_EQ(recorder_->log, (std::vector<std::string>{"删除", "拍照", "相册", "更多", "Cancel"}));
    // Drops the titles logged on presentation, leaving just the press to compare.
    recorder_->log.clear();
    EXPECT_TRUE(ActionSheet::pressButton("相册"));
    EXPECT_EQ(recorder_->log, (std::vector<std::string>{"sheet 2"}));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(AlertViewTest, ProgressOverlayShowsTextsAndSuccessGoesAwayByItself) {
    ProgressHUD::showWithStatus("处理中...");
    EXPECT_TRUE(ProgressHUD::isVisible());
    EXPECT_EQ(ProgressHUD::status(), "处理中...");
    EXPECT_EQ(ProgressHUD::current()->superview(), window_.get());
    ProgressHUD::showSuccessWithStatus("上传成功");
    EXPECT_EQ(ProgressHUD::kind(), ProgressHUD::Kind::Success);
    // Stops 0.1 s short of the display time; the next 0.2 s carry the clock 0.1 s past it.
    advance(ProgressHUD::displayDuration("上传成功") - 0.1);
    EXPECT_TRUE(ProgressHUD::isVisible());
    advance(0.2);
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_EQ(ProgressHUD::lastStatus(), "上传成功");

    // A new overlay shown before the old one's time keeps its own time.
    ProgressHUD::showErrorWithStatus("失败");
    advance(1);
    ProgressHUD::show();
    advance(10);
    EXPECT_TRUE(ProgressHUD::isVisible());
    ProgressHUD::dismiss();
    EXPECT_FALSE(ProgressHUD::isVisible());
}

// A late answer takes down only the progress it showed, not what another screen put up since.
TEST_F(AlertViewTest, ProgressOverlayIsDismissedOnlyWhileShowingTheGivenStatus) {
    // Each case puts `shown` up over a progress overlay through the given function, then asks to
    // dismiss the first status. Only the same text shown as progress goes away; another text, or
    // the same text shown as an error, stays.
    struct Case {
        void (*show)(const std::string&);
        const char* shown;
        bool staysUp;
    };
    for (const Case& c : {Case{&ProgressHUD::showWithStatus, "请求老师列表", false},
                          Case{&ProgressHUD::showWithStatus, "上传中...", true},
                          Case{&ProgressHUD::showErrorWithStatus, "请求老师列表", true}}) {
        ProgressHUD::showWithStatus("请求老师列表");
        c.show(c.shown);
        ProgressHUD::dismissIfShowing("请求老师列表");
        EXPECT_EQ(ProgressHUD::isVisible(), c.staysUp) << c.shown;
        EXPECT_EQ(ProgressHUD::status(), c.staysUp ? c.shown : "") << c.shown;
        // Clears what stayed up, so the next case starts without an overlay.
        ProgressHUD::dismiss();
    }
}

}  // namespace
}  // namespace ui

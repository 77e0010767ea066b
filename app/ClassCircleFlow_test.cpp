// The class circle opened from the home screen and driven against the stand-in
// server over loopback: paging, liking, commenting and deleting the comment.
#include <gtest/gtest.h>

#include "app/testing/AppTestSupport.h"
#include "classcircle/ReleaseNewTitleViewController.h"
#include "classcircle/WXViewController.h"
#include "classcircle/YMReplyInputView.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"

namespace app::testing {
namespace {

class ClassCircleFlowTest : public AppTest {
protected:
    // Returns after the first reply is in, which shows as the page list becoming "0". It uses
    // EXPECT because gtest's ASSERT macros need a void function, so callers must check the
    // returned pointer themselves.
    std::shared_ptr<classcircle::WXViewController> openFeed() {
        launchHome();
        signInThroughForm("zhangxiaoming", "123456");
        home_->EnterClassCircle();
        settle();
        auto feed = std::dynamic_pointer_cast<classcircle::WXViewController>(nav_->topViewController());
        EXPECT_NE(feed, nullptr);
        if (feed) {
            EXPECT_TRUE(pumpUntil([&] { return feed->CCExistPage() == "0"; }));
        }
        return feed;
    }
    // Gives a value read at the time of the call, so waiting conditions call it again on every
    // pass instead of keeping a result. An unknown id gives an empty object.
    base::Json serverPost(const std::string& id) {
        return server_->data().find("ccposts", "messageId", id).value_or(base::Json::object());
    }
    // Gives -1 when the post is not among the loaded pages. Check for that before casting the
    // result to size_t for indexing.
    long rowOf(classcircle::WXViewController& feed, const std::string& id) {
        for (size_t i = 0; i < feed.tableDataSource().size(); ++i)
            if (feed.tableDataSource()[i]->messageBody->messageId == id) return static_cast<long>(i);
        return -1;
    }
    // Opens the post's pop-up and taps one of its buttons once the titles are in.
    void operate(classcircle::WXViewController& feed, const std::string& id, bool like) {
        long row = rowOf(feed, id);
        // A failed ASSERT here leaves only this helper and the calling test runs on, so the
        // comment steps check replyView() themselves before using it.
        ASSERT_GE(row, 0);
        // The row is brought into view and laid out first, so that it has a cell on screen when
        // its pop-up opens.
        feed.CCMainTable()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::Top,
                                                   false);
        feed.CCMainTable()->layoutIfNeeded();
        feed.openOperations(row);
        advance(0.3);
        auto& pop = feed.operationView();
        ASSERT_TRUE(pop.isShowing());
        EXPECT_EQ(pop.replyButton()->visibleText(), "评论");
        (like ? pop.likeButton() : pop.replyButton())->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        advance(0.3);
    }
};

TEST_F(ClassCircleFlowTest, PagesLikesCommentsAndDeletes) {
    auto feed = openFeed();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->titleView()->titleText()->text(), "班级圈(全部)");
    ASSERT_EQ(feed->tableDataSource().size(), 10u);
    EXPECT_EQ(feed->tableDataSource()[0]->messageBody->messageId, "15");

    // Page 1, then an empty page 2 that leaves the page list as it was.
    feed->PullUp();
    ASSERT_TRUE(pumpUntil([&] { return feed->CCExistPage() == "0,1"; }));
    // Page 0 brought 10 posts and page 1 the other 5, which leaves nothing for page 2.
    EXPECT_EQ(feed->tableDataSource().size(), 15u);
    feed->PullUp();
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("refreshClassSnsMessage") == 3; }));
    // An empty page changes nothing in the feed that could be waited for, and a logged request
    // does not mean its reply was handled. Waiting until no request is active makes the two checks
    // below meaningful.
    pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
    EXPECT_EQ(feed->CCExistPage(), "0,1");
    EXPECT_EQ(feed->tableDataSource().size(), 15u);
    const auto& log = server_->requestLog();
    std::vector<std::string> pages;
    for (const auto& r : log)
        if (r.command == "refreshClassSnsMessage")
            pages.push_back(r.param("pageIndex").value_or("?") + "|" + r.param("existMessageIdList").value_or("?") +
                            "|" + r.param("classId").value_or("?") + "|" + r.param("messageType").value_or("?"));
    // Each entry reads pageIndex|existMessageIdList|classId|messageType. The second field carries
    // page numbers, the same text as CCExistPage at that moment: empty, then "0", then "0,1".
    EXPECT_EQ(pages, (std::vector<std::string>{"0||0|-1", "1|0|0|-1", "2|0,1|0|-1"}));

    // Like and unlike post 2: shown at once, and the server follows.
    operate(*feed, "2", true);
    EXPECT_EQ(*feed->tableDataSource()[static_cast<size_t>(rowOf(*feed, "2"))]->favourArray,
              (std::vector<std::string>{"张小明"}));
    // The like has to reach the server before the next tap withdraws it, so that the two requests
    // cannot overtake each other.
    ASSERT_TRUE(pumpUntil([&] { return serverPost("2")["favourUserIds"].size() == 1; }));
    // The same button toggles: a second tap takes the name out again.
    operate(*feed, "2", true);
    EXPECT_TRUE(feed->tableDataSource()[static_cast<size_t>(rowOf(*feed, "2"))]->favourArray->empty());
    ASSERT_TRUE(pumpUntil([&] { return serverPost("2")["favourUserIds"].empty(); }));

    // Comment with characters that must travel as data.
    operate(*feed, "2", false);
    ASSERT_TRUE(feed->replyView());
    // In an unescaped form body the "&" would end the comment at "好 a" and turn b=c into a
    // parameter of its own.
    feed->replyView()->textView()->setText("好 a&b=c");
    feed->replyView()->sendButtonPressed();
    EXPECT_FALSE(feed->replyView());
    const long row = rowOf(*feed, "2");
    ASSERT_EQ(feed->tableDataSource()[static_cast<size_t>(row)]->replyDataSource->size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return serverPost("2")["comments"].size() == 1; }));
    EXPECT_EQ(serverPost("2")["comments"][0]["comment"], "好 a&b=c");
    // Not deletable before a reload gives it an id.
    feed->clickRichText(row, 0);
    EXPECT_TRUE(ui::ActionSheet::visibleSheets().empty());

    // After a reload (page 0 and 1) the comment has its id; delete it.
    feed->PullDown();
    ASSERT_TRUE(pumpUntil([&] { return feed->CCExistPage() == "0"; }));
    // PullDown cut the page list from "0,1" back to "0", so page 1 is fetched again before the row
    // is looked up afresh.
    feed->PullUp();
    ASSERT_TRUE(pumpUntil([&] { return feed->CCExistPage() == "0,1"; }));
    const long again = rowOf(*feed, "2");
    ASSERT_GE(again, 0);
    feed->clickRichText(again, 0);
    auto sheets = ui::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "确定");
    sheets[0]->pressButtonAtIndex(0);
    // The comment leaves the feed as soon as the sheet is confirmed, without waiting; the server's
    // copy is checked separately.
    EXPECT_TRUE(feed->tableDataSource()[static_cast<size_t>(again)]->replyDataSource->empty());
    ASSERT_TRUE(pumpUntil([&] { return serverPost("2")["comments"].empty(); }));

    // Another user's comment (post 1) opens nothing.
    feed->clickRichText(rowOf(*feed, "1"), 0);
    EXPECT_TRUE(ui::ActionSheet::visibleSheets().empty());
}

TEST_F(ClassCircleFlowTest, ACommentIsCappedAndAFailedOneKeepsItsText) {
    auto feed = openFeed();
    ASSERT_TRUE(feed);
    const std::string post = feed->tableDataSource()[0]->messageBody->messageId;
    // The post may already have comments, so later checks count from this number instead of from
    // zero.
    const size_t before = serverPost(post)["comments"].size();
    operate(*feed, post, false);
    ASSERT_TRUE(feed->replyView());
    auto bar = feed->replyView();
    auto& input = *bar->textView();
    ASSERT_TRUE(input.isFirstResponder());
    std::string almost;
    // Stops one short of the cap, giving 299 characters. Each takes three bytes in UTF-8, so a
    // label of "299/300" also shows that characters are counted, not bytes.
    for (size_t i = 0; i + 1 < classcircle::YMReplyInputView::kMaxLength; ++i) almost += "班";
    input.insertText(almost);
    EXPECT_EQ(bar->countLabel()->text(), "299/300");
    input.insertText("好的");  // would pass the cap: refused whole
    EXPECT_EQ(input.text(), almost);
    // 299 + 2 = 301 was over the cap; 299 + 1 = 300 just meets it and is accepted.
    input.insertText("好");
    EXPECT_EQ(bar->countLabel()->text(), "300/300");
    EXPECT_FALSE(bar->countLabel()->isHidden());
    const std::string typed = input.text();

    standin::Fault refused;
    refused.httpStatus = 414;
    // Only one comment request is refused, which lets the second attempt further down succeed.
    refused.times = 1;
    server_->faults().set("commentMessage", refused);
    bar->sendButtonPressed();
    EXPECT_FALSE(feed->replyView());
    // Finds the row again on each call, so the count stays right even if the post has moved
    // meanwhile.
    const auto replies = [&] {
        return feed->tableDataSource()[static_cast<size_t>(rowOf(*feed, post))]->replyDataSource->size();
    };
    EXPECT_EQ(replies(), before + 1);                             // shown at once
    ASSERT_TRUE(pumpUntil([&] { return replies() == before; }));  // and taken back when refused
    EXPECT_EQ(serverPost(post)["comments"].size(), before);

    // The next comment on that post starts from the text that was not sent.
    operate(*feed, post, false);
    ASSERT_TRUE(feed->replyView());
    EXPECT_EQ(feed->replyView()->text(), typed);
    feed->replyView()->sendButtonPressed();
    ASSERT_TRUE(pumpUntil([&] { return serverPost(post)["comments"].size() == before + 1; }));
    // With `before` older comments at indexes 0 to before - 1, the new one sits at index `before`.
    EXPECT_EQ(serverPost(post)["comments"][before]["comment"], typed);
}

TEST_F(ClassCircleFlowTest, PostWithThreePicturesShowsAtTheTop) {
    auto feed = openFeed();
    ASSERT_TRUE(feed);
    frame::Session::current().classes().setSelClassId("101");
    ui::TestDriver bar;
    ASSERT_TRUE(bar.tap(bar.findByTag(classcircle::WXViewController::kNewPostTag)));
    settle();
    auto composer = std::dynamic_pointer_cast<classcircle::ReleaseNewTitleViewController>(nav_->topViewController());
    ASSERT_TRUE(composer);
    // This choice shows up as the type "照片" in the finished post's posterIntro.
    composer->RadioButton(0);
    // The bracketed code and the web address must reach the top post unchanged; the wait below
    // compares the whole string.
    composer->InPutWords()->setText("今天的户外活动 [em:7:] www.school.cn");
    for (int i = 0; i < 3; ++i)
        composer->addPicture(gfx::Image::colorImage(gfx::Color::fromRGB(40 * i, 120, 200), {30, 20}));
    composer->ReleaseMesage();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == feed; }));
    settle();
    ASSERT_TRUE(pumpUntil([&] {
        // The feed may be empty while it reloads, so this guard has to come before the access to
        // element 0.
        return !feed->tableDataSource().empty() &&
               feed->tableDataSource()[0]->messageBody->posterContent == "今天的户外活动 [em:7:] www.school.cn";
    }));
    // Refers into the feed's current data, so it should not be used after a step that may reload
    // the list.
    const auto& top = *feed->tableDataSource()[0]->messageBody;
    EXPECT_EQ(top.posterName, "张小明");
    EXPECT_EQ(top.posterIntro, "照片");
    ASSERT_EQ(top.posterPostImage.size(), 3u);
    EXPECT_EQ(requestsOf("sendClassSnsMessage"), 1u);

    // Its third picture opens full screen on page 2, loaded from the server; a single
    // tap closes the browser once no double tap can follow.
    feed->CCMainTable()->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, 0), ui::TableViewScrollPosition::Top, false);
    feed->CCMainTable()->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<classcircle::ClassCircleTableViewCell>(
        feed->CCMainTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    ui::TestDriver driver;
    // Waits for the picture in the cell before tapping it; index 2 is the third picture, matching
    // the browser's zero-based page 2.
    EXPECT_TRUE(pumpUntil([&] { return cell->imageArray()[2]->image() != nullptr; }));
    ASSERT_TRUE(driver.tap(cell->imageArray()[2].get()));
    advance(0.5);
    auto browser = feed->browser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->page(), 2);
    EXPECT_TRUE(nav_->isNavigationBarHidden());
    auto* picture = dynamic_cast<ui::ImageView*>(browser->viewWithTag(1002));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return picture->image() != nullptr; }));
    ASSERT_TRUE(driver.tap(browser.get()));
    advance(1);
    EXPECT_FALSE(feed->browser());
    EXPECT_FALSE(nav_->isNavigationBarHidden());
    // The test still holds the browser after the feed has let go of it, which makes it possible to
    // check that it also left the view tree.
    EXPECT_EQ(browser->superview(), nullptr);
    for (const auto& r : server_->requestLog()) {
        // The count of 1 checked earlier ensures that the checks below run, and run once. The
        // three pictures travel as a single zip, with useUploadFile set to "1".
        if (r.command != "sendClassSnsMessage") continue;
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files[0].name, "uploadFile");
        EXPECT_EQ(r.files[0].fileName, "/0.zip");
        EXPECT_EQ(r.param("useUploadFile"), "1");
    }
}

TEST_F(ClassCircleFlowTest, TypeFilterAndSignedInElsewhere) {
    auto feed = openFeed();
    ASSERT_TRUE(feed);
    feed->ChoseMessageType("课程");
    EXPECT_EQ(feed->titleView()->titleText()->text(), "班级圈(课程)");
    // The page list already read "0" before the filter was chosen, so the second request is
    // awaited first.
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("refreshClassSnsMessage") == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return feed->CCExistPage() == "0"; }));
    for (const auto& m : feed->tableDataSource()) EXPECT_EQ(m->messageBody->posterIntro, "课程");

    standin::Fault signedOut;
    // This fault is an error code in the reply, unlike the HTTP status used for the refused
    // comment. The feed must answer it with the alert offering to sign in again.
    signedOut.errorCode = "10005";
    server_->faults().set("refreshClassSnsMessage", signedOut);
    feed->PullDown();
    ASSERT_TRUE(pumpUntil([] { return !ui::AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->message(), "您的账号在其他终端登录,您已下线,是否重新登录！");
}

}  // namespace
}  // namespace app::testing

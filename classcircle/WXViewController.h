// WXViewController: the class circle: the chosen class's posts page by page (pull
// down reloads page "0", pull up loads the next), filtered by type from the title
// button; liking, commenting, deleting one's own comment, folding long texts. Every
// change shows at once and is sent to the server. Actions remember the post's id
// (and the comment's) when they start and act only if it is still there, since a
// page reply may rebuild the rows in between. Pushed by the home screen; main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/AppServerReply.h"
#include "frame/SignInGeneration.h"
#include "frame/views/TitleButtonView.h"
#include "classcircle/CCMessageMode.h"
#include "classcircle/ClassCircleTableViewCell.h"
#include "classcircle/MessageTypeView.h"
#include "classcircle/WFMessageBody.h"
#include "classcircle/WFPopView.h"
#include "classcircle/YMReplyInputView.h"
#include "classcircle/YMShowImageView.h"
#include "classcircle/YMTextData.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LoadMoreFooterView.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace classcircle {

class WXViewController : public ui::ViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public ClassCircleCellDelegate,
                         public InputDelegate,
                         public MessageTypeDelegate,
                         public frame::TitleButtonViewDelegate,
                         public ui::LoadMoreFooterDelegate,
                         public ui::ActionSheetDelegate,
                         public ui::AlertViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "ILTableViewCell";
    static constexpr int kNewPostTag = 1450;

    WXViewController();
    ~WXViewController() override;
    std::string className() const override { return "WXViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void PullDown();
    void PullUp();
    void RequestClassCircleDataWithPage(const std::string& page, const std::string& existPage);
    void ConfigDataForMessage();
    void loadTextData();
    void addLike();
    void replyMessage();
    void BackToMainPage();
    void AddMessageView();
    WFPopView& operationView();

    // Table.
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    // The height of a row from its model.
    static double rowHeight(const YMTextData& model);

    // Cell events.
    void replyAction(YMButton& button) override;
    void changeFoldState(std::shared_ptr<YMTextData> model, long long row) override;
    void showImageViewWithImageViews(const std::vector<std::string>& pictures, long long tag) override;
    void clickRichText(long long row, long long replyIndex) override;
    void longClickRichText(long long row, long long replyIndex) override;

    // Comment bar, type pop-up, title button, footer, sheet, alert.
    void YMReplyInputWithReply(const std::string& text, long long tag) override;
    void destorySelf() override;
    void ChoseMessageType(const std::string& name) override;
    void showview() override;
    void refreshViewBeginRefreshing(ui::LoadMoreFooterView&) override;
    void refreshViewEndRefreshing(ui::LoadMoreFooterView&) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet&, long index) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) override;

    // State, for the tests and the tour.
    const std::vector<std::shared_ptr<YMTextData>>& tableDataSource() const { return tableDataSource_; }
    const std::string& CCExistPage() const { return CCExistPage_; }
    const std::string& mType() const { return mType_; }
    const std::shared_ptr<ui::TableView>& CCMainTable() const { return CCMainTable_; }
    const std::shared_ptr<frame::TitleButtonView>& titleView() const { return titleView_; }
    const std::shared_ptr<YMReplyInputView>& replyView() const { return replyView_; }
    // The picture browser while it is open.
    const std::shared_ptr<YMShowImageView>& browser() const { return browser_; }
    // Opens the like/comment pop-up of `row` as its comment button does.
    void openOperations(long row);

private:
    // The signed-in parent's name, as her session holds it.
    std::string parentName() const;
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    struct Target {
        std::string messageId;
        std::optional<std::string> commentId;  // a comment's id; absent for one added here
        long long commentIndex = -1;
    };
    // The row of the post `messageId` now, or -1.
    long rowOf(const std::string& messageId) const;
    void relayoutReplies(YMTextData& model);
    void sendSimple(const std::string& command, std::vector<std::pair<std::string, std::string>> values);
    void handlePageReply(const std::string& page, const frame::AppServerReply& reply);
    std::shared_ptr<WXViewController> self();

    std::vector<CCMessageMode> CCMessageArr_;
    std::vector<std::shared_ptr<WFMessageBody>> contentDataSource_;
    std::vector<std::shared_ptr<YMTextData>> tableDataSource_;
    // Room in the measurement cache for the posts' texts, as many as the feed holds.
    gfx::TextLayout::CacheRoom measured_;
    std::string CCExistPage_;
    std::string classify_ = "全部";
    std::string mType_ = "-1";
    std::optional<Target> selected_;  // the post whose pop-up was opened
    std::optional<Target> deleting_;  // the comment whose delete sheet is open
    // A comment whose send failed, offered again when its post is next commented on.
    struct UnsentComment {
        std::string messageId;
        std::string text;
    };
    std::optional<UnsentComment> unsentComment_;
    void commentFailed(const std::string& messageId, const std::string& text);
    long long replyIndex_ = -1;
    std::shared_ptr<YMReplyInputView> replyView_;
    std::shared_ptr<WFPopView> operationView_;
    std::shared_ptr<YMShowImageView> browser_;
    std::shared_ptr<frame::TitleButtonView> titleView_;
    std::shared_ptr<ui::TableView> CCMainTable_;
    std::shared_ptr<ui::RefreshControl> header_;
    std::shared_ptr<ui::LoadMoreFooterView> footer_;
    // The sign-in whose signed-in-elsewhere alert is up: its answer means nothing
    // once another sign-in or a sign-out has come.
    std::optional<frame::SignInGeneration> reloginAsked_;
};

}  // namespace classcircle

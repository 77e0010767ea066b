/*
 * Shows a class's posts as a table and sends the parent's actions on them to the server. A page
 * request leaves with the class, type and pages already loaded; its reply becomes CCMessageArr_
 * (that page), is appended to contentDataSource_ (the posts gathered), and is measured into
 * tableDataSource_, which the table reads. Likes, comments and deletions change the row's message
 * body, work out the affected height again, reload the table and send a request. Since a reply can
 * rebuild the rows at such a moment, these actions keep ids and look the row up again through
 * rowOf.
 */
#include "classcircle/WXViewController.h"

#include "frame/AppNames.h"
#include "frame/AppServerRequest.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "classcircle/ReleaseNewTitleViewController.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace classcircle {

namespace {

// Each title shown in the type pop-up with the messageType sent for it. ChoseMessageType finds the
// code by its title, so titles must stay distinct, and viewDidLoad starts from the first pair.
const std::vector<std::pair<std::string, std::string>> kTypes = {
    {"全部", "-1"}, {"照片", "0"}, {"课程", "1"}, {"食谱", "2"}};

// Has no delegate, so the answer calls nothing back. It needs no controller either, which lets a
// reply handler show it after the screen has gone.
void showRequestFailed() {
    auto alert = std::make_shared<ui::AlertView>("请求", "请求失败了", std::weak_ptr<ui::AlertViewDelegate>{}, "确定");
    alert->show();
}

}  // namespace

WXViewController::WXViewController() = default;

// Both controls are made in viewDidLoad, so they are still null when the controller goes before
// its view was loaded.
WXViewController::~WXViewController() {
    if (footer_) footer_->detach();
    if (header_) header_->removeFromSuperview();
}

// Works once a shared_ptr owns the controller, so it can't be called from the constructor. The
// cast is needed because shared_from_this() gives a base type.
std::shared_ptr<WXViewController> WXViewController::self() {
    return std::dynamic_pointer_cast<WXViewController>(shared_from_this());
}

void WXViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // These two must name the same pair of kTypes: one goes into the title, the other into the
    // request.
    classify_ = "全部";
    mType_ = "-1";
    auto me = self();
    const double barWidth = ui::Screen::main().bounds().size.width;
    titleView_ = std::make_shared<frame::TitleButtonView>(gfx::Rect{{0, 0}, {barWidth / 2, 44}},
                                                          std::static_pointer_cast<frame::TitleButtonViewDelegate>(me));
    titleView_->Title("班级圈(" + classify_ + ")");
    navigationItem().setTitleView(titleView_);
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToMainPage(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    // The new-post control, in the composer's own "发布" style.
    auto post = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    post->setFrame({{0, 6}, {67, 23}});
    post->setTitle("发布");
    post->titleLabel().setFont(gfx::Font::systemFont(18));
    post->setTitleColor(frame::palette::barYellow());
    post->setTag(kNewPostTag);
    post->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { AddMessageView(); });
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(post));
    view()->setBackgroundColor(gfx::Color::white());
    const gfx::Rect b = view()->bounds();
    // The table starts under the navigation bar: this platform's views lie under the
    // bar and scroll views do not inset themselves for it.
    double top = 0;
    // Without a navigation controller the table fills the view from 0. With a bar at y 20 and 44
    // high, top is 64, and a view 568 high leaves the table 504.
    if (auto nav = navigationController()) {
        const gfx::Rect bar = nav->navigationBar()->frame();
        top = bar.origin.y + bar.size.height;
    }
    CCMainTable_ = std::make_shared<ui::TableView>(gfx::Rect{{0, top}, {b.size.width, b.size.height - top}},
                                                   ui::TableViewStyle::Plain);
    CCMainTable_->setBackgroundColor(gfx::Color::clear());
    CCMainTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    CCMainTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    CCMainTable_->setSeparatorInset({});
    CCMainTable_->setTableFooterView(std::make_shared<ui::View>());
    view()->addSubview(CCMainTable_);
    header_ = std::make_shared<ui::RefreshControl>();
    header_->addTarget(this, ui::ControlEventValueChanged, [this](ui::Control&) { PullDown(); });
    CCMainTable_->addSubview(header_);
    // Attaches to the table, so the table has to exist by now. Its pulls come back through
    // refreshViewBeginRefreshing, while the header's go straight to PullDown.
    footer_ = ui::LoadMoreFooterView::attachTo(CCMainTable_, std::static_pointer_cast<ui::LoadMoreFooterDelegate>(me));
}

// Starts the feed over at each appearance, so coming back from the screen AddMessageView pushes
// asks for page "0" again. The old progress display is dismissed first because PullDown puts up
// its own.
void WXViewController::viewWillAppear(bool) {
    frame::FrameAlerts::current()->dismissProgress();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    PullDown();
}

// Takes down the progress display that a page request may have left up; the request itself is not
// cancelled here.
void WXViewController::viewWillDisappear(bool) { frame::FrameAlerts::current()->dismissProgress(); }

// Forgets the loaded pages and gathered posts but leaves tableDataSource_ alone, so the old rows
// stay on screen until the reply comes. Emptying contentDataSource_ matters because
// ConfigDataForMessage appends: without it a reload would put the first page after the old posts.
void WXViewController::PullDown() {
    CCExistPage_.clear();
    contentDataSource_.clear();
    RequestClassCircleDataWithPage("0", "");
}

void WXViewController::PullUp() {
    // The next page is one more than the number after the last comma: "0,1,2" gives "2" and asks
    // for "3"; "0" has no comma, is read whole and asks for "1".
    std::string last =
        CCExistPage_.substr(CCExistPage_.rfind(',') == std::string::npos ? 0 : CCExistPage_.rfind(',') + 1);
    RequestClassCircleDataWithPage(std::to_string(base::leadingInteger(last) + 1), CCExistPage_);
}

void WXViewController::RequestClassCircleDataWithPage(const std::string& page, const std::string& existPage) {
    // With no class selected, or with the all-classes choice, the request carries "0" as its
    // classId.
    auto sel = session_->classes().SelClassId();
    const std::string classId = !sel || *sel == frame::kAllClasses ? "0" : *sel;
    // existMessageIdList carries the comma-separated page numbers from CCExistPage_, and is empty
    // when PullDown asks for page "0".
    const frame::AppServerRequest request{
        .action = "Common.action",
        .command = "refreshClassSnsMessage",
        .query = {
            {"classId", classId}, {"messageType", mType_}, {"pageIndex", page}, {"existMessageIdList", existPage}}};
    frame::FrameAlerts::current()->showProgress(*session_, "请求数据中");
    // The page is copied into the handler because the reply is matched to it later:
    // handlePageReply must know whether to restart the page list or extend it. A failed pull up
    // leaves CCExistPage_ as it was, so the next one asks for the same page.
    request.send(*session_, self(), [page](WXViewController& me, const frame::AppServerReply& reply) {
        if (reply.failed()) {
            frame::FrameAlerts::current()->showProgressError(reply.error.localizedDescription());
            // The controls do not stay spinning after a failure.
            if (me.header_) me.header_->endRefreshing();
            if (me.footer_) me.footer_->endRefreshing();
            return;
        }
        frame::FrameAlerts::current()->dismissProgress();
        if (!reply.body.empty()) me.handlePageReply(page, reply);
    });
}

// Ends in one of three ways: the account was signed in elsewhere and the parent is asked what to
// do, the posts are added, or an empty list is handled by page. Each way stops the spinner of the
// control concerned.
void WXViewController::handlePageReply(const std::string& page, const frame::AppServerReply& reply) {
    // Only "10005" is looked at: every other reply, without a code or not JSON, is
    // read for its posts.
    if (reply.kind == frame::ReplyKind::SignedInElsewhere) {
        frame::FrameAlerts::current()->dismissProgress();
        auto alert = std::make_shared<ui::AlertView>("提示", "您的账号在其他终端登录,您已下线,是否重新登录！",
                                                     std::static_pointer_cast<ui::AlertViewDelegate>(self()), "否",
                                                     std::vector<std::string>{"是"});
        // alertViewClickedButtonAtIndex checks both the tag and reloginAsked_, so both are set
        // before the alert is shown.
        alert->setTag(1);
        reloginAsked_ = frame::SignInGeneration::now();
        alert->show();
        if (header_) header_->endRefreshing();
        if (footer_) footer_->endRefreshing();
        return;
    }
    const base::Json& list = base::arrayMember(reply.json, "clsMsgInfoList");
    if (!list.empty()) {
        // Holds this page alone. ConfigDataForMessage appends whatever is in here, so posts left
        // from an earlier page would show twice.
        CCMessageArr_.clear();
        for (const auto& post : list) CCMessageArr_.push_back(CCMessageMode::fromReply(post));
        ConfigDataForMessage();
        loadTextData();
        if (page == "0") {
            // The first page restarts the list, and later ones extend it: after page "1" it reads
            // "0,1". PullUp depends on the newest page being last.
            CCExistPage_ = "0";
            header_->endRefreshing();
        } else {
            CCExistPage_ += "," + page;
            footer_->endRefreshing();
        }
    } else if (page == "0") {
        // An empty first page means there is nothing to show. PullDown has emptied
        // contentDataSource_, so running the same two steps with no messages clears the old rows.
        CCMessageArr_.clear();
        ConfigDataForMessage();
        loadTextData();
        header_->endRefreshing();
    } else {
        // An empty later page changes neither the rows nor CCExistPage_, so another pull up asks
        // for that page again.
        footer_->endRefreshing();
    }
}

// Appends the current page to the posts gathered so far. The rows are emptied here and come back
// in loadTextData, so the two are called together and in this order.
void WXViewController::ConfigDataForMessage() {
    tableDataSource_.clear();
    const auto user = session_->parent().userName();
    for (const CCMessageMode& m : CCMessageArr_) contentDataSource_.push_back(WFMessageBody::fromMessage(m, user));
}

// Builds the rows from the whole of contentDataSource_, not just the page that came last. Row
// models taken before this call may no longer be the table's.
void WXViewController::loadTextData() {
    tableDataSource_ = YMTextData::measureFeed(contentDataSource_, view()->frame().size.width, measured_);
    CCMainTable_->reloadData();
}

// The text height is the folded or the full one, as foldOrNot says; a text under the limit has no
// 30 for the fold button, and likes bring 8 of spacing along. On a phone, a short text 40 high
// with no replies, pictures or likes gives 60 + 5 + 40 + 30 = 135; likes 20 high make it 163.
double WXViewController::rowHeight(const YMTextData& m) {
    const double B = ui::Screen::main().isPad() ? 100 : 60;
    return B + m.replyHeight + m.showImageHeight + 5 + (m.islessLimit ? 0 : 30) +
           (m.foldOrNot ? m.shuoshuoHeight : m.unFoldShuoHeight) + 30 + m.favourHeight + (m.favourHeight != 0 ? 8 : 0);
}

long WXViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(tableDataSource_.size());
}

std::optional<double> WXViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    // A row the model no longer has gets height 0 instead of an out-of-range read.
    if (p.row < 0 || static_cast<size_t>(p.row) >= tableDataSource_.size()) return 0.0;
    return rowHeight(*tableDataSource_[static_cast<size_t>(p.row)]);
}

std::shared_ptr<ui::TableViewCell> WXViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                           const ui::IndexPath& p) {
    auto cell = std::dynamic_pointer_cast<ClassCircleTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = std::make_shared<ClassCircleTableViewCell>(kCellIdentifier, ui::Screen::main().isPad());
    // Set on each pass, for a reused cell still carries the values of the row it showed before.
    cell->stamp = p.row;
    cell->delegate = std::static_pointer_cast<ClassCircleCellDelegate>(self());
    cell->setYMViewWith(tableDataSource_[static_cast<size_t>(p.row)], p);
    return cell;
}

void WXViewController::scrollViewDidScroll(ui::ScrollView&) {
    // Reads the member, not operationView(), so that scrolling doesn't build a pop-up nobody has
    // opened.
    if (operationView_) operationView_->dismiss();
}

// Searches the rows as they stand now. It gives -1 when a reload has dropped the post, and callers
// must test for that before indexing.
long WXViewController::rowOf(const std::string& messageId) const {
    for (size_t i = 0; i < tableDataSource_.size(); ++i)
        if (tableDataSource_[i]->messageBody->messageId == messageId) return static_cast<long>(i);
    return -1;
}

// Builds the pop-up on first use and keeps it for later rows. Its handler is therefore not tied to
// a post: it acts on selected_, which replyAction sets before showing it.
WFPopView& WXViewController::operationView() {
    if (!operationView_) {
        operationView_ = std::make_shared<WFPopView>();
        // The controller owns the pop-up, so a strong pointer in its handler would keep both alive
        // for good.
        std::weak_ptr<WXViewController> weak = self();
        operationView_->didSelectOperation = [weak](int choice) {
            auto me = weak.lock();
            if (!me) return;
            if (choice == 0)
                me->replyMessage();
            else
                me->addLike();
        };
    }
    return *operationView_;
}

void WXViewController::replyAction(YMButton& button) {
    const ui::IndexPath p = button.appendIndexPath;
    const gfx::Rect row = CCMainTable_->rectForRowAtIndexPath(p);
    const gfx::Rect f = button.frame();
    // The button's y is within its row, the pop-up's within the table: a row at 300 with its
    // button at 80 puts the target at 380.
    const gfx::Rect target{{f.origin.x, row.origin.y + f.origin.y}, button.bounds().size};
    WFPopView& pop = operationView();
    // A press while the pop-up is up just closes it, whichever row the button is in; selected_
    // stays as it was.
    if (pop.isShowing()) {
        pop.dismiss();
        return;
    }
    if (p.row < 0 || static_cast<size_t>(p.row) >= tableDataSource_.size()) return;
    const auto& model = tableDataSource_[static_cast<size_t>(p.row)];
    // Keeps the post's id, not its row, since a page reply may move the row before the parent
    // chooses. hasFavour then tells the pop-up the post's like state.
    selected_ = Target{model->messageBody->messageId, std::nullopt, -1};
    pop.showAtView(*CCMainTable_, target, model->hasFavour);
}

void WXViewController::openOperations(long row) {
    // Does nothing when the table has no cell of this kind to give for the row.
    auto cell = std::dynamic_pointer_cast<ClassCircleTableViewCell>(
        CCMainTable_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    if (cell) replyAction(*cell->replyBtn());
}

// For actions whose result is already on screen. The handler captures just the command, so it
// doesn't depend on the controller living on. A failure shows the alert and undoes nothing here,
// unlike a failed comment, which goes through commentFailed.
void WXViewController::sendSimple(const std::string& command, std::vector<std::pair<std::string, std::string>> values) {
    frame::AppServerRequest{.action = "Common.action", .command = command, .query = std::move(values)}.send(
        *session_, [command](const frame::AppServerReply& reply) {
            // The reply is only logged; its code is not looked at.
            if (reply.failed())
                showRequestFailed();
            else
                LOG_INFO("class circle " + command + " answered");
        });
}

std::string WXViewController::parentName() const { return session_->parent().userName().value_or(""); }

// Turns the parent's like on or off, by the post's own isFavour flag. The list of names and the
// flag change together, then the matching command is sent.
void WXViewController::addLike() {
    if (!selected_) return;
    const long row = rowOf(selected_->messageId);
    if (row < 0) return;  // the post went with a reload
    auto& model = *tableDataSource_[static_cast<size_t>(row)];
    WFMessageBody& body = *model.messageBody;
    const std::string user = parentName();
    if (body.isFavour) {
        // Removes every entry equal to the parent's name, so none is left over once isFavour is
        // false.
        std::erase(*body.posterFavour, user);
        body.isFavour = false;
        sendSimple("unFavourMessage", {{"messageId", body.messageId}});
    } else {
        body.posterFavour->push_back(user);
        body.isFavour = true;
        sendSimple("favourMessage", {{"messageId", body.messageId}});
    }
    // The old like layout is dropped before its height is worked out again. The reload comes last
    // because rowHeight reads favourHeight.
    model.setMessageBody(model.messageBody);
    model.attributedDataFavour.clear();
    model.favourHeight = static_cast<float>(model.calculateFavourHeightWithWidth(view()->frame().size.width));
    CCMainTable_->reloadData();
}

void WXViewController::replyMessage() {
    // One bar at a time: replyView_ stays set until destorySelf releases it.
    if (replyView_ || !selected_) return;
    // A tap on a comment may have left its index here, and YMReplyInputWithReply ignores the text
    // unless this is -1.
    replyIndex_ = -1;
    const gfx::Rect b = view()->bounds();
    replyView_ =
        YMReplyInputView::create(gfx::Rect{{0, b.size.height - YMReplyInputView::kBarHeight},
                                           {ui::Screen::main().bounds().size.width, YMReplyInputView::kBarHeight}},
                                 *view());
    replyView_->delegate = std::static_pointer_cast<InputDelegate>(self());
    replyView_->replyTag = rowOf(selected_->messageId);
    // create has already put the dark backing view into this view, so the bar added now lies above
    // it. Entering the view is also what makes the bar take the keyboard.
    view()->addSubview(replyView_);
    // Text from a failed send is offered on its own post only; under another post the bar opens
    // empty.
    if (unsentComment_ && unsentComment_->messageId == selected_->messageId) replyView_->setText(unsentComment_->text);
}

// To be called after posterReplies has changed. The stored reply texts are emptied before
// measuring, so that the height is taken from the current replies, and the reload then picks it
// up.
void WXViewController::relayoutReplies(YMTextData& model) {
    model.setMessageBody(model.messageBody);
    model.completionReplySource.clear();
    model.attributedDataReply.clear();
    model.replyHeight = static_cast<float>(model.calculateReplyHeightWithWidth(view()->frame().size.width));
    CCMainTable_->reloadData();
}

// Shows the comment at once, then sends it. The tag is ignored: it was the row when the bar
// opened, and rows may have moved since.
void WXViewController::YMReplyInputWithReply(const std::string& text, long long) {
    if (replyIndex_ != -1 || !selected_) return;
    // The post named when the bar opened, wherever it is now.
    const long row = rowOf(selected_->messageId);
    if (row < 0) return;
    auto& model = *tableDataSource_[static_cast<size_t>(row)];
    // The new entry has no comment id. commentFailed recognises it by that, and clickRichText
    // won't offer to delete it.
    model.messageBody->posterReplies->push_back({parentName(), std::nullopt, "", std::nullopt, text});
    const std::string messageId = model.messageBody->messageId;
    // The kept text is used up once a comment on the same post is sent; if this one fails too,
    // commentFailed keeps it anew.
    if (unsentComment_ && unsentComment_->messageId == messageId) unsentComment_.reset();
    // The reply may outlast the screen. The failure alert is shown even then, but the post is only
    // corrected if the controller is still there.
    std::weak_ptr<WXViewController> weak = std::static_pointer_cast<WXViewController>(self());
    frame::AppServerRequest{.action = "Common.action",
                            .command = "commentMessage",
                            .query = {{"messageId", messageId}, {"targetUserId", "0"}, {"comment", text}}}
        .send(*session_, [weak, messageId, text](const frame::AppServerReply& reply) {
            if (!reply.failed()) {
                LOG_INFO("class circle commentMessage answered");
                return;
            }
            showRequestFailed();
            if (auto me = weak.lock()) me->commentFailed(messageId, text);
        });
    relayoutReplies(model);
    replyIndex_ = -1;
}

void WXViewController::commentFailed(const std::string& messageId, const std::string& text) {
    // The comment was never made: it leaves the post, and its text waits in the bar
    // the next time the parent comments on that post.
    unsentComment_ = UnsentComment{messageId, text};
    const long row = rowOf(messageId);
    if (row < 0) return;
    auto& model = *tableDataSource_[static_cast<size_t>(row)];
    auto& replies = *model.messageBody->posterReplies;
    const std::string user = parentName();
    // Goes from the newest reply back, so of two equal texts the later one is removed. Entries
    // with an id came from the server and are passed over.
    for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
        if (it->replyUser == user && !it->messageCommentId && it->replyInfo == text) {
            // A reverse iterator's base() points one past its element, so the next one's base() is
            // the element itself. The erase invalidates the loop's iterators, hence the break.
            replies.erase(std::next(it).base());
            relayoutReplies(model);
            break;
        }
    }
}

// The bar calls this at the end of disappear(). Releasing it is what lets replyMessage open a new
// one.
void WXViewController::destorySelf() {
    if (replyView_) replyView_->removeFromSuperview();
    replyView_.reset();
    replyIndex_ = -1;
}

// Offers to delete the tapped comment, but only if it is the parent's own, judged by name. Stale
// row or comment numbers end the call quietly.
void WXViewController::clickRichText(long long row, long long index) {
    if (operationView_) operationView_->dismiss();
    replyIndex_ = index;
    if (row < 0 || static_cast<size_t>(row) >= tableDataSource_.size()) return;
    const auto& body = *tableDataSource_[static_cast<size_t>(row)]->messageBody;
    if (index < 0 || static_cast<size_t>(index) >= body.posterReplies->size()) return;
    const WFReplyBody& reply = (*body.posterReplies)[static_cast<size_t>(index)];
    if (reply.replyUser.value_or("") != parentName()) return;
    // A comment made here has no id until the next reload, so it cannot be deleted yet.
    if (!reply.messageCommentId || reply.messageCommentId->empty()) return;
    // The comment's id is what the sheet's answer will be matched by; its index may have changed
    // by then.
    deleting_ = Target{body.messageId, reply.messageCommentId, index};
    auto sheet =
        std::make_shared<ui::ActionSheet>("删除评论？", std::static_pointer_cast<ui::ActionSheetDelegate>(self()),
                                          "取消", "确定", std::vector<std::string>{});
    sheet->showInView(view().get());
}

// A long press acts just as a tap does.
void WXViewController::longClickRichText(long long row, long long index) { clickRichText(row, index); }

void WXViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, long index) {
    // A moved-from optional still counts as set, so it is reset as well. Whatever the answer,
    // nothing remains waiting for deletion.
    auto target = std::move(deleting_);
    deleting_.reset();
    replyIndex_ = -1;
    // Index 0 is the sheet's "确定" button; any other answer leaves the comment in place.
    if (index != 0 || !target) return;
    const long row = rowOf(target->messageId);
    if (row < 0) return;
    auto& model = *tableDataSource_[static_cast<size_t>(row)];
    auto& replies = *model.messageBody->posterReplies;
    // Looked up by id in the present replies, since a reload may have come while the sheet was
    // open. If the comment has gone, no request is sent.
    auto it = std::find_if(replies.begin(), replies.end(),
                           [&](const WFReplyBody& r) { return r.messageCommentId == target->commentId; });
    if (it == replies.end()) return;
    replies.erase(it);
    relayoutReplies(model);
    // The id is taken from target, as the erased reply can no longer be read.
    sendSimple("deleteClsMsgComment", {{"messageCommentId", *target->commentId}});
}

void WXViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) {
    // An answer counts only for the signed-in-elsewhere alert, and only while the sign-in it was
    // raised under is still the current one. Index 0 is "否" and logs out; "是" asks for a new
    // sign-in.
    if (alert.tag() != 1 || !reloginAsked_ || !reloginAsked_->isCurrent()) return;
    base::NotificationCenter::shared().post(index == 0 ? frame::note::kLogout : frame::note::kRelogin);
}

// Puts the given model in the row, if the row still exists, and reloads either way. rowHeight
// reads the fold flag from the model, so the reload also changes the row's height.
void WXViewController::changeFoldState(std::shared_ptr<YMTextData> model, long long row) {
    if (row >= 0 && static_cast<size_t>(row) < tableDataSource_.size())
        tableDataSource_[static_cast<size_t>(row)] = model;
    CCMainTable_->reloadData();
}

// Lays a black view over the feed, hides the navigation bar and shows the browser on top. Closing
// brings the bar back at once and then fades both views out.
void WXViewController::showImageViewWithImageViews(const std::vector<std::string>& pictures, long long tag) {
    auto background = std::make_shared<ui::View>(view()->bounds());
    background->setBackgroundColor(gfx::Color::black());
    view()->addSubview(background);
    browser_ = std::make_shared<YMShowImageView>(view()->bounds(), tag, pictures);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    std::weak_ptr<WXViewController> weak = self();
    std::weak_ptr<ui::View> weakBackground = background;
    browser_->show(*background, [weak, weakBackground] {
        auto me = weak.lock();
        // An empty browser_ means that closing has already begun, so a second call does nothing.
        if (!me || !me->browser_) return;
        if (auto nav = me->navigationController()) nav->setNavigationBarHidden(false, false);
        // Moving it out makes browser() null straight away, while the animation's closures keep
        // the view alive until the fade ends and it is removed.
        auto browser = std::move(me->browser_);
        ui::animate(
            0.5,
            [browser, weakBackground] {
                browser->setAlpha(0);
                if (auto b = weakBackground.lock()) b->setAlpha(0);
            },
            [browser, weakBackground](bool) {
                browser->removeFromSuperview();
                if (auto b = weakBackground.lock()) b->removeFromSuperview();
            });
    });
}

void WXViewController::showview() {
    std::vector<std::string> names;
    for (const auto& [name, code] : kTypes) names.push_back(name);
    // The pop-up is not kept in a member: the view holds it, and the choice returns through
    // ChoseMessageType. Each opening makes a new one.
    view()->addSubview(std::make_shared<MessageTypeView>(view()->bounds(),
                                                         std::static_pointer_cast<MessageTypeDelegate>(self()), names));
}

void WXViewController::ChoseMessageType(const std::string& name) {
    classify_ = name;
    // The code must be set before PullDown, whose request reads mType_: "课程" sends "1". A name not
    // in the table leaves the old code in place.
    for (const auto& [n, code] : kTypes)
        if (n == name) mType_ = code;
    titleView_->Title("班级圈(" + name + ")");
    PullDown();
}

void WXViewController::refreshViewBeginRefreshing(ui::LoadMoreFooterView&) { PullUp(); }

void WXViewController::refreshViewEndRefreshing(ui::LoadMoreFooterView&) { CCMainTable_->reloadData(); }

void WXViewController::BackToMainPage() {
    // Goes back to the root screen, past any screens between, not just one step.
    if (auto nav = navigationController()) nav->popToRootViewController(false);
}

void WXViewController::AddMessageView() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<ReleaseNewTitleViewController>(), false);
}

}  // namespace classcircle

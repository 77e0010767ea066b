/*
 * Shows the signed-in user's homework list and opens, downloads or refuses a homework when its row
 * is tapped. Appearing, pulling down or a download event leads to RequestData; replyArrived merges
 * the server's entries with the local status table, drops those AccessTool rates 0 and rebuilds
 * AsmListArr_, which feeds the table. Downloads report back by assignment id, not by row, because
 * a new reply may reorder or replace the records meanwhile. viewDidLoad has to run first, since it
 * creates the status table, the downloads object and the table view that the later steps use
 * without checking.
 */
#include "homework/AssignmentListViewController.h"

#include <cstdio>

#include "frame/AppServerRequest.h"
#include "frame/DataBase.h"
#include "frame/FrameAlerts.h"
#include "frame/StringHelper.h"
#include "frame/views/Common.h"
#include "frame/views/PlaceholderScreen.h"
#include "homework/AccessTool.h"
#include "homework/AsmStatus.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace homework {
namespace {

// One maker is shared by all controllers. Being a local static, it is built on first use, so
// setDetailMaker can be called at any point of start-up. While it is empty,
// didSelectRowAtIndexPath pushes a placeholder screen instead.
AssignmentListViewController::DetailMaker& detailMaker() {
    static AssignmentListViewController::DetailMaker maker;
    return maker;
}

// Turns seconds into millisecond text by dropping the fraction and appending three zeros:
// 1293840000.7 gives "1293840000000". Zero gives "0000", not "0".
std::string millis(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld000", static_cast<long long>(seconds));
    return text;
}

}  // namespace

void AssignmentListViewController::setDetailMaker(DetailMaker maker) { detailMaker() = std::move(maker); }

void AssignmentListViewController::viewDidLoad() {
    setTitle("我的任务");
    view()->setBackgroundColor(gfx::Color::white());
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(kBackTag);
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToPre(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    InitData();
    InitTable();
}

void AssignmentListViewController::InitData() {
    // The table has to exist before replyArrived selects from it.
    frame::DataBase::sharedDataBase().createTableWithObject(AsmMode(), kStatusTable);
    downloads_ = std::make_shared<AsmDownloads>(*session_);
    // The listeners hold the controller weakly: it owns downloads_, so a shared pointer captured
    // here would form a cycle and keep both alive. shared_from_this also requires that the
    // controller is already owned by a shared pointer when its view loads.
    std::weak_ptr<AssignmentListViewController> weak =
        std::dynamic_pointer_cast<AssignmentListViewController>(shared_from_this());
    downloads_->setListener({
        [weak](const std::string& id, double expected, double received) {
            auto self = weak.lock();
            if (!self) return;
            // Progress is dropped when no record has this id or the table returns no cell for its
            // row; SetCellDownStatus sets the state again when the cell is next filled.
            if (auto* cell = self->cellFor(id)) cell->SetDownExpecteToRead(float(expected), float(received));
        },
        [weak](const std::string&) {
            if (auto self = weak.lock()) self->AsmListTable_->reloadData();
        },
        [weak](bool busy) {
            if (auto self = weak.lock()) self->view()->setUserInteractionEnabled(!busy);
        },
        [weak] {
            if (auto self = weak.lock()) self->RequestData();
        },
    });
}

void AssignmentListViewController::InitTable() {
    refreshControl_ = std::make_shared<ui::RefreshControl>();
    refreshControl_->addTarget(this, ui::ControlEventValueChanged, [this](ui::Control&) { RefreshTable(); });
    // Below the navigation bar, as the other lists of the application sit.
    const gfx::Rect frame = view()->frame();
    // The top 64 points are left free and taken off the height, so the bottom edges still meet: a
    // view 667 high gives a table from 64 with height 603.
    AsmListTable_ = std::make_shared<ui::TableView>(gfx::Rect{0, 64, frame.size.width, frame.size.height - 64},
                                                    ui::TableViewStyle::Plain);
    auto self = std::dynamic_pointer_cast<AssignmentListViewController>(shared_from_this());
    AsmListTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    AsmListTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    AsmListTable_->setAlwaysBounceVertical(true);
    AsmListTable_->setSeparatorInset({});
    AsmListTable_->setLayoutMargins({});
    // A short list ends at its last row, without lines of rows that are not there.
    AsmListTable_->setTableFooterView(std::make_shared<ui::View>());
    AsmListTable_->addSubview(refreshControl_);
    view()->addSubview(AsmListTable_);
}

// Runs on each appearance, so returning from a detail screen also fetches the list again.
void AssignmentListViewController::viewWillAppear(bool) { RefreshTable(); }

void AssignmentListViewController::viewDidDisappear(bool) {
    if (auto alerts = frame::FrameAlerts::current()) alerts->dismissProgress();
}

void AssignmentListViewController::RefreshTable() { RequestData(); }

void AssignmentListViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

void AssignmentListViewController::RequestData() {
    // The start is computed once and kept for later requests; if the date failed to parse, it
    // would be "0000".
    if (requestTaskStartTime_.empty())
        requestTaskStartTime_ = millis(base::DateFormat::parse("2011:01:01", "yyyy:MM:dd").value_or(0));
    if (requestTaskEndTime_.empty()) requestTaskEndTime_ = millis(base::clock().now());
    frame::AppServerRequest request{.action = "StudentAssignment.action",
                                    .command = "getAssignList=",
                                    .query = {{"classId", "0"},
                                              {"subjectId", "0"},
                                              {"statusType", "0"},
                                              {"startTime", requestTaskStartTime_},
                                              {"endTime", requestTaskEndTime_}},
                                    .accepted = {"text/json"}};
    // Cleared once the request has its copy, so the next refresh takes the current time. Kept, it
    // would freeze the range at the first request and leave out homework falling after it.
    requestTaskEndTime_.clear();
    request.send(*session_, std::dynamic_pointer_cast<AssignmentListViewController>(shared_from_this()),
                 [](AssignmentListViewController& me, const frame::AppServerReply& reply) { me.replyArrived(reply); });
}

void AssignmentListViewController::replyArrived(const frame::AppServerReply& reply) {
    // Done ahead of the early returns, so the spinner stops on failures too. Those returns leave
    // the previous list on screen.
    refreshControl_->endRefreshing();
    // The list's request puts nothing over the screens, so its reply takes nothing
    // down: what shows may be another screen's (an expired homework's reason). Its
    // own failure is said only while the list is the screen in front.
    auto alerts = isInFront() ? frame::FrameAlerts::current() : nullptr;
    if (reply.failed()) {
        if (alerts) alerts->showProgressError(reply.error.description);
        return;
    }
    if (reply.kind == frame::ReplyKind::SignedInElsewhere) {
        // Unlike the error messages, this does not depend on the list being in front.
        frame::FrameAlerts::showReloginAlert(*session_);
        return;
    }
    // Only "0" opens the list: a reply without a code is a failure here.
    if (!reply.ok()) {
        if (alerts) alerts->showProgressError("数据请求失败");
        return;
    }
    auto& db = frame::DataBase::sharedDataBase();
    // Read before merge is handed the database; the same snapshot serves localSync below.
    const auto rows = db.selectAllItemInTable(kStatusTable, AsmMode::classInfo());
    AsmDownDic_ = base::arrayMember(reply.json, "assignList");
    std::vector<AsmMode> records;
    for (const auto& entry : AsmDownDic_) {
        if (!entry.is_object()) continue;
        records.push_back(AsmMode::fromReplyEntry(entry));
    }
    AsmStatus::merge(records, rows, db);
    // The records are replaced by new objects, not updated. Whoever still holds an older pointer,
    // such as a detail screen, has a record the list no longer uses; look it up again by id.
    AsmListArr_.clear();
    for (auto& record : records) {
        if (AccessTool::verifyAsmTime(record, db) == 0) {
            record.notShow = true;
            continue;
        }
        AsmListArr_.push_back(std::make_shared<AsmMode>(std::move(record)));
    }
    AsmListTable_->reloadData();
    std::vector<AsmMode> shown;
    for (const auto& r : AsmListArr_) shown.push_back(*r);
    AsmStatus::localSync(shown, rows);
    // Only the status is copied back, matched by position. This relies on localSync keeping the
    // number and order of the records, as shown was filled in the order of AsmListArr_.
    for (size_t i = 0; i < shown.size(); ++i) AsmListArr_[i]->statusId = shown[i].statusId;
}

// In front means attached to a window, on top of the navigation stack if there is one, and not
// covered by a presented screen.
bool AssignmentListViewController::isInFront() {
    auto nav = navigationController();
    return view()->window() && (!nav || nav->topViewController().get() == this) && !presentedViewController();
}

long AssignmentListViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(AsmListArr_.size());
}

// Rows scale with the width: 80 high at 360 wide, so 160 at 720; on a pad the base is 550, so 1100
// wide gives 160. The result is never empty, which cellForRowAtIndexPath relies on when it
// dereferences it.
std::optional<double> AssignmentListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    const double width = view()->frame().size.width;
    return width * 80 / (ui::Screen::main().isPad() ? 550 : 360);
}

std::shared_ptr<ui::TableViewCell> AssignmentListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                       const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<AsmListTableViewCell>(table.dequeueReusableCell("cellIdentifier"));
    if (!cell) {
        const double height = *heightForRowAtIndexPath(table, path);
        auto self = std::dynamic_pointer_cast<AssignmentListViewController>(shared_from_this());
        cell = std::make_shared<AsmListTableViewCell>(*session_, ui::TableViewCellStyle::Default, "cellIdentifier",
                                                      gfx::Rect{0, 0, view()->frame().size.width, height},
                                                      std::static_pointer_cast<AsmListTableDelegate>(self));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    auto& record = *AsmListArr_.at(static_cast<size_t>(path.row));
    // Both calls are needed for reused cells as well, which otherwise keep the text and download
    // state of their former row.
    cell->setCellWithAsm(record, path.row);
    cell->SetCellDownStatus(record);
    return cell;
}

AsmListTableViewCell* AssignmentListViewController::cellFor(const std::string& assignmentId) const {
    const long index = getCellIndex(assignmentId);
    if (index < 0) return nullptr;
    return dynamic_cast<AsmListTableViewCell*>(AsmListTable_->cellForRowAtIndexPath({0, index}).get());
}

std::shared_ptr<AsmMode> AssignmentListViewController::getAsmMode(const std::string& assignmentId) const {
    const long index = getCellIndex(assignmentId);
    return index < 0 ? nullptr : AsmListArr_[static_cast<size_t>(index)];
}

// Returns the first match, so with duplicate ids the later rows are never reached, and -1 if there
// is none. A record without an id matches nothing, not even an empty string.
long AssignmentListViewController::getCellIndex(const std::string& assignmentId) const {
    for (size_t i = 0; i < AsmListArr_.size(); ++i)
        if (AsmListArr_[i]->assignmentId == assignmentId) return static_cast<long>(i);
    return -1;
}

void AssignmentListViewController::DownLoadAsm(long index) {
    // An index that no longer fits, for instance after the list has shrunk, is ignored.
    if (index < 0 || static_cast<size_t>(index) >= AsmListArr_.size()) return;
    (void)base::makePrivateFolders(frame::StringHelper::getTaskBookPath(session_->parent()));
    downloads_->downloadStuAsmSubject(AsmListArr_[static_cast<size_t>(index)]);
}

// The checks run in order: questions on disk, then answers for a sent-back homework, then the
// time. Each of the first two ends the tap if unmet, so a homework is opened only with its files
// in place.
void AssignmentListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (path.row < 0 || static_cast<size_t>(path.row) >= AsmListArr_.size()) return;
    auto record = AsmListArr_[static_cast<size_t>(path.row)];
    (void)base::makePrivateFolders(frame::StringHelper::getTaskBookPath(session_->parent()));
    auto alerts = frame::FrameAlerts::current();
    const std::string id = record->assignmentId.value_or("");
    // Not downloaded yet, a sent-back homework included: its answers have nowhere to
    // go before its questions are here, and the row's button fetches both.
    if (!base::isDirectory(frame::StringHelper::getTaskAskPath(session_->parent(), id))) {
        if (alerts) alerts->showAlert(*session_, "提示", "先请下载", {"确定"}, {});
        return;
    }
    // A sent-back homework fetches its answers until they are here; then it opens
    // with the child's answers and the teacher's.
    auto& db = frame::DataBase::sharedDataBase();
    if (record->statusId == "8" &&
        !(base::isDirectory(frame::StringHelper::getTaskAskPath(session_->parent(), id)) &&
          base::isDirectory(frame::StringHelper::getTaskZipToFilePath(session_->parent(), id)) &&
          AsmStatus::sentBackAnswersTaken(*record, db))) {
        downloads_->downloadAssignAnswers(record);
        return;
    }
    // Rated again although the list was filtered on arrival, since time has passed and a row may
    // have changed its verdict while on screen.
    const int verdict = AccessTool::verifyAsmTime(*record, db);
    if (verdict == 0) {
        LOG_INFO("homework: 未到作答时间");
        return;
    }
    // Verdict 1 gives a notice but does not stop the opening; the maker receives the verdict and
    // can act on it.
    if (verdict == 1 && alerts) alerts->showProgressError("该任务已经失效");
    auto detail =
        detailMaker() ? detailMaker()(record, verdict) : std::make_shared<frame::PlaceholderScreen>("任务详情");
    if (auto nav = navigationController()) nav->pushViewController(detail, false);
}

}  // namespace homework

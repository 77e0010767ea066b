// AssignmentListViewController: "我的任务", the child's homework. Each time it is
// shown it asks the application server for the list, merges it with this device's
// "Status" rows, hides the homework whose window has not opened, and shows one row
// per homework. A row's button downloads its question package; a tap opens the
// answer screen (after the window check), asks for the download first (of any
// homework not downloaded, a sent-back one too), or fetches the answers of a
// downloaded homework sent back.
//
// Pushed by the home screen; its downloads (AsmDownloads) outlive it and still
// report to it while it exists. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/AppServerReply.h"
#include "homework/AsmDownloads.h"
#include "homework/AsmListTableViewCell.h"
#include "homework/AsmMode.h"
#include "homework/NoticeView.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace homework {

class AssignmentListViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public AsmListTableDelegate,
                                     public NoticeViewDelegate {
public:
    // Makes the answer screen for a record and its window verdict; until the
    // answer screen is built, a placeholder titled "任务详情".
    using DetailMaker = std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<AsmMode>, int)>;
    static void setDetailMaker(DetailMaker maker);

    // Tag of the back button, for scripted tours.
    static constexpr int kBackTag = 909;

    std::string className() const override { return "AssignmentListViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void DownLoadAsm(long index) override;
    // A time notice's button: downloads the homework of that row.
    void noticeViewBtnClick(long tag) override { DownLoadAsm(tag); }

    void RefreshTable();
    void RequestData();
    void BackToPre();
    std::shared_ptr<AsmMode> getAsmMode(const std::string& assignmentId) const;
    long getCellIndex(const std::string& assignmentId) const;

    const std::vector<std::shared_ptr<AsmMode>>& AsmListArr() const { return AsmListArr_; }
    const std::shared_ptr<ui::TableView>& AsmListTable() const { return AsmListTable_; }
    const std::shared_ptr<AsmDownloads>& downloads() const { return downloads_; }
    const std::string& requestTaskStartTime() const { return requestTaskStartTime_; }

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    void InitData();
    void InitTable();
    void replyArrived(const frame::AppServerReply& reply);
    // Shown in a window, on top of its navigation stack, with nothing presented over it.
    bool isInFront();
    AsmListTableViewCell* cellFor(const std::string& assignmentId) const;

    std::shared_ptr<ui::TableView> AsmListTable_;
    std::shared_ptr<ui::RefreshControl> refreshControl_;
    std::vector<std::shared_ptr<AsmMode>> AsmListArr_;
    base::Json AsmDownDic_;
    std::string requestTaskStartTime_;
    std::string requestTaskEndTime_;
    std::shared_ptr<AsmDownloads> downloads_;
};

}  // namespace homework

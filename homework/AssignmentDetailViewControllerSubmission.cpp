// The answer screen's time and submission: the answer's begin and end times, the
// deadline timer that submits when the window closes, the confirmation, and the
// submission through ComitTask with its success and failure.
#include <algorithm>

#include "frame/DataBase.h"
#include "frame/Session.h"
#include "frame/FrameAlerts.h"
#include "homework/AccessTool.h"
#include "homework/AssignmentDetailViewController.h"
#include "homework/CommonStatusBar.h"
#include "homework/DocumentViewController.h"
#include "platform/base/Clock.h"
#include "platform/ui/NavigationController.h"

namespace homework {

void AssignmentDetailViewController::setAnswerBeginTime() {
    if (verifyType_ == 1) {
        showError("该任务已经失效");
        return;
    }
    // A submitted or marked homework keeps its code: only one still to be answered
    // begins here.
    if (aMode_->status() < 4 && intOf(aMode_->beginAnswerTime) == 0) {
        aMode_->beginAnswerTime = std::to_string(static_cast<long long>(base::clock().now()));
        aMode_->statusId = "2";
        auto& db = frame::DataBase::sharedDataBase();
        db.deleteTable(kStatusTable, "assignmentId", aMode_->assignmentId);
        db.insertWithObject(*aMode_, kStatusTable);
    }
    verifyTimerInit();
    Asmdetail_->SetAsmDeTail(*aMode_);
}

void AssignmentDetailViewController::verifyTimerInit() {
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    // The deadline is watched for the session that opened the homework only.
    verifyTimer_ = session_->schedule(0.5, true, [weak](base::Timer&) {
        if (auto s = weak.lock()) s->verifyTimeisDestination();
    });
}

void AssignmentDetailViewController::verifyTimeisDestination() {
    if (!signIn_.isCurrent()) {
        verifyTimer_->invalidate();
        return;
    }
    if (AccessTool::verifyAsmTime(*aMode_, frame::DataBase::sharedDataBase()) != 4) return;
    verifyTimer_->invalidate();
    isAutoCommit_back_ = true;
    commitTask();
}

void AssignmentDetailViewController::alertShow() {
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    if (auto a = frame::FrameAlerts::current())
        a->showAlert(*session_, "提示", "作业提交后无法继续作答!是否确认提交?", {"否", "是"}, [weak](int index) {
            auto s = weak.lock();
            if (!s || index != 1) return;
            s->isAutoCommit_back_ = false;
            s->commitTask();
        });
}

void AssignmentDetailViewController::recodeAnswerTime() {
    const double now = base::clock().now();
    const long elapsed = std::max(0L, static_cast<long>(now - lastOpenfileDate_));
    aMode_->endAnswerTime = std::to_string(static_cast<long>(intOf(aMode_->endAnswerTime)) + elapsed);
    frame::DataBase::sharedDataBase().updateWithObject(*aMode_, kStatusTable, std::string("assignmentId"),
                                                       aMode_->assignmentId);
    lastOpenfileDate_ = now;
}

void AssignmentDetailViewController::commitTask() {
    if (submitting_) return;
    submitting_ = true;
    recodeAnswerTime();
    auto task = std::make_shared<ComitTask>(*session_);
    task->delegate = std::static_pointer_cast<CommitTaskDelegate>(self());
    task->commit(ShowMessageCellArr_, jsonDic_, aMode_);
    view()->setUserInteractionEnabled(false);
}

void AssignmentDetailViewController::finishSubmission(bool leave) {
    CommonStatusBar::shareStatusBar()->hide();
    view()->setUserInteractionEnabled(true);
    if (verifyTimer_) verifyTimer_->invalidate();
    submitting_ = false;
    if (!leave) return;
    auto nav = navigationController();
    if (!nav) return;
    // Back to the list only from the top of the stack or from under the document
    // viewer: a login screen pushed over this one (signed in elsewhere) stays.
    const auto& stack = nav->viewControllers();
    const auto me = std::find(stack.begin(), stack.end(), shared_from_this());
    if (me == stack.end()) return;
    if (me + 1 == stack.end()) {
        nav->popViewController(true);
        return;
    }
    const bool onlyViewersAbove = std::all_of(me + 1, stack.end(), [](const auto& screen) {
        return std::dynamic_pointer_cast<DocumentViewController>(screen) != nullptr;
    });
    if (onlyViewersAbove && me != stack.begin()) nav->popToViewController((me - 1)->get(), true);
}

void AssignmentDetailViewController::commitSuccess(AsmMode&) { finishSubmission(true); }

void AssignmentDetailViewController::commitFailed(AsmMode&) { finishSubmission(isAutoCommit_back_); }

}  // namespace homework

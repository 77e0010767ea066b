// The home screen after a sign-in: her session begun, her chat made from it, her
// classes and school loaded (asked again until answered), her cameras and the push
// client's id.
#include "app/ViewController.h"

#include <algorithm>

#include "app/ChatListViewController.h"
#include "app/ParentChat.h"
#include "app/UnreadCountFollower.h"
#include "frame/AppNames.h"
#include "frame/AppServerRequest.h"
#include "frame/FrameAlerts.h"
#include "frame/SignInGeneration.h"
#include "frame/UserFolder.h"
#include "platform/base/Log.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"

namespace app {

void ViewController::LoginSuccess() {
    // Her session has begun: this screen works in it, and what it comes to hold of her
    // goes at its end, however it ends.
    session_.renew();
    {
        std::lock_guard lock(lookupParentMutex_);
        lookupParent_ = session_->parentRecord();
    }
    keepContacts();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    session_->atEnd([weak] {
        if (auto self = lockAs<ViewController>(weak)) self->forgetParent();
    });
    // Names and portraits are looked up for the parent now signed in: nothing the
    // previous session loaded stays in the kit's cache, and her class context starts
    // empty, even after a process that was killed left another parent's behind.
    KWIM::sharedKWIM()->clearUserInfoCache();
    session_->classes().beginSession(session_->parent().userId().value_or(""));
    // Her chat is hers from now to her session's end, connected or not; every connect
    // of it does its sign-in work, and then this screen's.
    chat_ = ParentChat::begin(*session_, [weak](const std::string& userId) {
        if (auto self = lockAs<ViewController>(weak)) self->ChatSignedIn(userId);
    });
    DownLoadStuInfo();
    ClientId_ = base::UserDefaults::standard().string(frame::defaultsKey::kClientId).value_or("");
    if (!ClientId_.empty()) sendClientIdToServer();
}

void ViewController::ChatSignedIn(const std::string& /*userId*/) {
    KWIM::sharedKWIM()->setUserInfoDataSource(std::dynamic_pointer_cast<KWIMUserInfoDataSource>(shared_from_this()));
    GetChatNumToRead();
    // A list opened while the chat was signing in found no store open, and nothing else
    // would load it before the next message arrives: it loads now. The next visit takes
    // the new one.
    if (chatList_ && chatList_->isConverstaionListAppear()) chatList_->refreshConversationTableViewIfNeeded();
    chatList_ = std::make_shared<ChatListViewController>();
    if (chat_) chatList_->setChatSession(chat_->chat());
}

void ViewController::DownLoadStuInfo() {
    if (auto made = frame::UserFolder::prepare(session_->parent()); !made)
        LOG_WARN("the parent's folder: " << made.error().message);
    studentInfoFailures_ = 0;
    view()->setUserInteractionEnabled(false);
    requestStudentInfo();
}

void ViewController::requestStudentInfo() {
    if (studentInfoRetry_) studentInfoRetry_->invalidate();
    studentInfoRetry_.reset();
    frame::AppServerRequest{
        .action = "StudentInfo.action", .command = "getStudentInfoV2", .timeout = 10, .ignoreCache = true}
        .send(*session_, self(), [](ViewController& me, const frame::AppServerReply& reply) {
            if (!reply.failed()) {
                me.studentInfoReply(reply);
                return;
            }
            me.studentInfoFailed(reply.error.localizedDescription());
        });
}

void ViewController::studentInfoFailed(const std::string& why) {
    // Without her classes the parent can choose no class and reach no class's
    // screens: the request is asked again, less often the longer it fails, for as
    // long as this sign-in lasts. She hears of the first failure only.
    if (studentInfoFailures_++ == 0) ui::ProgressHUD::showErrorWithStatus(why);
    view()->setUserInteractionEnabled(true);
    const double delay =
        std::min(kStudentInfoRetryLongest, kStudentInfoRetryFirst * (1 << std::min(studentInfoFailures_ - 1, 4)));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    studentInfoRetry_ = session_->schedule(delay, false, frame::SignInGeneration::now().guard([weak](base::Timer&) {
        if (auto self = lockAs<ViewController>(weak)) self->requestStudentInfo();
    }));
}

void ViewController::studentInfoReply(const std::string& body) {
    studentInfoReply(frame::AppServerReply::fromBody(body));
}

void ViewController::studentInfoReply(const frame::AppServerReply& reply) {
    auto& classes = session_->classes();
    switch (classes.applyStudentInfo(reply)) {
        case frame::StudentInfoResult::Applied: {
            const base::Json* list = base::member(reply.json, "classList");
            personInf_ = list ? *list : base::Json();
            schoolTxt_->setText(classes.schoolInf().schoolName.value_or(""));
            // A picker opened while the list was missing offers the classes now.
            if (choseClassVC_ && choseClassVC_->superview()) choseClassVC_->setData(classes.MyClassList());
            GetCamList();
            ManageClass();
            break;
        }
        case frame::StudentInfoResult::SignedInElsewhere:
            frame::FrameAlerts::showReloginAlert(*session_);
            break;
        case frame::StudentInfoResult::ServerError:
            studentInfoFailed("服务器异常");
            return;
        case frame::StudentInfoResult::Refused:
        case frame::StudentInfoResult::Malformed:
            studentInfoFailed("数据请求失败");
            return;
    }
    view()->setUserInteractionEnabled(true);
}

void ViewController::GetCamList() { session_->classes().UpdateCamList(session_->parent().token()); }

void ViewController::sendClientIdToServer() {
    ClientId_ = base::UserDefaults::standard().string(frame::defaultsKey::kClientId).value_or("");
    frame::AppServerRequest{.action = "Common.action",
                            .command = "bindPushClientId",
                            .query = {{"clientId", ClientId_}, {"clientType", "2"}}}
        .send(*session_, [](const frame::AppServerReply& reply) {
            if (reply.failed())
                LOG_WARN("send client field-" << reply.error.localizedDescription());
            else
                LOG_INFO("send client success");
        });
}

}  // namespace app

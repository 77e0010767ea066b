// ViewController: the home screen, root of the application's navigation stack and
// hub of every feature: six menu buttons with unread badges, the class title and
// picker, the portrait button to the personal centre and the camera button. It
// pushes the login screen once loaded and whenever the session has to be renewed
// ("Relogin", "__logout_not"), and after each sign-in ("__loginSuccess_not") it
// connects the chat, loads the student's classes and school and binds the push
// client's id. It is also the messaging kit's source of user records.
//
// It ends sessions too, in one place (endSession): a sign-out, the signed-in-
// elsewhere alert's 是 and a sign-in as another account over a session still open
// ("__endSession_not") all end it whole before anything of the next one shows.
//
// Made once at launch by the application delegate and kept for the process.
// Main thread only, except getUserInfoWithUserId, which the kit may call from any
// thread (it reads the parent's record it was handed as her session began, and the
// class context's contact snapshot, and asks
// the messaging client for anyone else; that answer comes on the client's thread).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/AppServerReply.h"
#include "frame/ClassSelect.h"
#include "frame/ClassModel.h"
#include "frame/Session.h"
#include "messaging/kit/KWIM.h"
#include "frame/views/CamListView.h"
#include "frame/views/ManageClassView.h"
#include "frame/views/TitleButtonView.h"
#include "platform/base/Json.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"
#include "platform/media/MoviePresentation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace app {

class ChatListViewController;
class ParentChat;

class ViewController : public ui::ViewController,
                       public frame::TitleButtonViewDelegate,
                       public frame::ManageClassViewDelegate,
                       public frame::ChoseCamDelegate,
                       public KWIMUserInfoDataSource {
public:
    ViewController();
    ~ViewController() override;
    std::string className() const override { return "ViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- menu ---------------------------------------------------------------------
    void EnterNoti();
    void EnterSCAssignment();
    void EnterSCContact();
    // The chat a message's notification announced (its userInfo, as the kit fills it:
    // "kw" with "cType" and "tId"), opened from the home screen as 家校联系 and a row
    // of it would be, whichever class the home shows, over whatever is open (see
    // putAwayWhatLiesOnTop): false, and the screens left alone, when it names no
    // teacher's chat.
    bool openNotifiedChat(const base::Json& userInfo);
    void EnterClassCircle();
    void EnterSCSignIn();
    void EnterTreasury();
    void EnterPersonalCenter();
    void EnterCamView();
    // A camera chosen from the camera pop-up plays full screen; when it ends the
    // player goes and one screen is popped.
    void ChoseCam(const frame::CamMode& camera) override;
    const std::shared_ptr<media::MoviePlayerViewController>& cameraPlayer() const { return camera_.player(); }

    // --- session ------------------------------------------------------------------
    void TakeLoginView();
    void ReLogin();
    void OutLogin();
    // The session is dropped, and that is its end, whole: its work, what plays full
    // screen and whatever is presented over the screens, and what it held of the
    // parent (forgetParent: the chat, the class context, the badges, the title...).
    void endSession();
    void GetNoticeNumToRead();
    // Has the unread total counted; the badge shows it when it is posted.
    void GetChatNumToRead();
    // The chat badge shows this count (none below 1).
    void showChatCount(int64_t unread);
    void GetCamListOk();
    std::string GetMainViewCliendId() const { return ClientId_; }

    // --- class choice -------------------------------------------------------------
    void ManageClass();
    void ChoseClassView();
    void ChoseClass(const frame::ClassModel& model) override;
    void showview() override { ChoseClassView(); }

    // --- after sign-in --------------------------------------------------------------
    // Her session has begun: among its work, her chat (ParentChat) is made from it.
    void LoginSuccess();
    // Her chat signed in as `userId` (on the main queue, at every connect of it while
    // her session lasts): the badge and the conversation list follow.
    void ChatSignedIn(const std::string& userId);
    // Loads the student's classes and school; a request that fails (no answer, an HTTP
    // error, a code other than "0" and "10005", or a reply that is no class list) is
    // asked again (after kStudentInfoRetryFirst seconds, doubling up to
    // kStudentInfoRetryLongest) until it is answered or the session ends.
    void DownLoadStuInfo();
    static constexpr double kStudentInfoRetryFirst = 5, kStudentInfoRetryLongest = 60;
    void GetCamList();
    void sendClientIdToServer();
    void getUserInfoWithUserId(const std::string& userId,
                               std::function<void(std::shared_ptr<KWUserInfo>)> completion) override;
    void refreshUserId();
    void refreshTalkerId();

    // The badge counts' reply (the body text, or as the request hands it over).
    void noticeCountReply(const std::string& body);
    void noticeCountReply(const frame::AppServerReply& reply);
    // The student-information reply.
    void studentInfoReply(const std::string& body);
    void studentInfoReply(const frame::AppServerReply& reply);

    // --- what tests look at ------------------------------------------------------------
    double Scale() const { return scale_; }
    const std::string& NoticeNumToRead() const { return noticeNum_; }
    const std::string& AssigmentNumToRead() const { return assignmentNum_; }
    const std::string& UnReadChatNum() const { return chatNum_; }
    const std::shared_ptr<ui::Label>& NotiNum() const { return notiBadge_; }
    const std::shared_ptr<ui::Label>& AsmNum() const { return asmBadge_; }
    const std::shared_ptr<ui::View>& NumView() const { return numView_; }
    const std::shared_ptr<ui::Label>& ContactNum() const { return chatBadge_; }
    const std::shared_ptr<ui::Label>& schoolTxt() const { return schoolTxt_; }
    const std::shared_ptr<ui::Button>& CameraBtn() const { return cameraBtn_; }
    const std::shared_ptr<ui::Button>& PersonalCenterBtn() const { return personalBtn_; }
    const std::shared_ptr<ui::ImageView>& PicView() const { return picView_; }
    const std::shared_ptr<frame::TitleButtonView>& TitleView() const { return titleView_; }
    const std::shared_ptr<frame::ManageClassView>& ChoseClassVC() const { return choseClassVC_; }
    const std::shared_ptr<ChatListViewController>& chatListViewController() const { return chatList_; }
    // Her chat, made at her sign-in (null before one).
    const std::shared_ptr<ParentChat>& parentChat() const { return chat_; }
    const base::Json& MPersonInfDic() const { return personInf_; }
    std::shared_ptr<ui::Button> menuButton(int index) const;  // 0..5 in grid order

    // Tag of the portrait button, for scripted tours.
    static constexpr int kPersonalCenterTag = 902;
    // Tag of the title's tap area.
    static constexpr int kTitleTag = 906;
    // Tag of the 家校联系 button.
    static constexpr int kContactTag = 907;
    // Tag of the homework button.
    static constexpr int kHomeworkTag = 908;
    // Tag of the class-circle button.
    static constexpr int kClassCircleTag = 910;
    // Tags of the notices, arrival-record and camera buttons.
    static constexpr int kNoticeTag = 911, kSignInTag = 912, kCameraTag = 913;
    // Tag of the library button.
    static constexpr int kTreasuryTag = 914;
    // The home screen's placeholder school name until the student information is in.
    static constexpr const char* kSchoolPlaceholder = "幼儿园";

private:
    // Ends what plays full screen and takes down whatever is presented over the
    // navigation, so that the screens of the session that ends are all that is left.
    void closePresentedScreens();
    // Before a chat opened from a notification: what lies over the screens goes the way
    // its own 取消 takes it (a picker, an alert, a sheet), keeping what that keeps.
    void putAwayWhatLiesOnTop();
    // Lets go of what this screen and the process-wide pieces held of the parent whose
    // session ended: her chat, the kit's names, the conversation list, the picker,
    // the camera entry, the badges, the title and the unread count (her class context
    // and her chat's sign-in are her session's, emptied as it ends).
    void forgetParent();
    // Takes the class context of the session this screen works in now for the chat's
    // name lookups (main thread); contacts() reads it from any thread.
    void keepContacts();
    frame::ClassSelect::List<frame::TeacherMode> contacts() const;
    void requestStudentInfo();
    void studentInfoFailed(const std::string& why);
    void HomePageOverView();
    void showPortrait();
    void showChatBadge();
    bool hasChosenClass() const;
    std::shared_ptr<ui::Button> addMenuButton(const gfx::Rect& frame, const char* image,
                                              void (ViewController::*action)());
    std::shared_ptr<ViewController> self() { return std::static_pointer_cast<ViewController>(shared_from_this()); }
    template <class Self>
    static std::shared_ptr<Self> lockAs(const std::weak_ptr<ui::ViewController>& weak) {
        return std::static_pointer_cast<Self>(weak.lock());
    }

    double scale_ = 1;
    std::string noticeNum_ = "0", assignmentNum_ = "0", chatNum_ = "0";
    std::string ClientId_;
    std::shared_ptr<ui::ImageView> picView_, picSetView_;
    std::shared_ptr<ui::Button> personalBtn_, cameraBtn_;
    std::vector<std::shared_ptr<ui::Button>> menu_;
    std::shared_ptr<ui::Label> notiBadge_, asmBadge_, chatBadge_, schoolTxt_;
    std::shared_ptr<ui::View> numView_;
    std::shared_ptr<frame::TitleButtonView> titleView_;
    std::shared_ptr<frame::ManageClassView> choseClassVC_;
    // The session this screen works in: the one it was made in, then each parent's
    // as it begins and the one without a parent after it ends.
    frame::HeldSession session_{frame::Session::current()};
    // The record of that session's parent, for the kit's lookups on its own threads:
    // handed over as her session begins, read under the lock (her session's end
    // clears it).
    mutable std::mutex lookupParentMutex_;
    std::shared_ptr<const frame::Helper> lookupParent_;
    frame::Session::Shown classPickerShown_;
    std::shared_ptr<ChatListViewController> chatList_;
    // Her chat, made at her sign-in; it ends with her session.
    std::shared_ptr<ParentChat> chat_;
    // The class context of the session this screen works in, for the chat's name
    // lookups, which the messaging kit may ask from any thread.
    mutable std::mutex contactsMutex_;
    std::shared_ptr<frame::ClassSelect> contacts_;
    media::MoviePresentation camera_;
    // The student information's failures in a row this sign-in, and the next try.
    int studentInfoFailures_ = 0;
    std::shared_ptr<base::Timer> studentInfoRetry_;
    base::Json personInf_;
    std::vector<base::NotificationCenter::Token> observers_;
};

}  // namespace app

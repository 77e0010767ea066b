// AssignmentDetailViewController: "任务详情", the screen on which a parent reads one
// downloaded homework and answers it: the header, the question text read from the
// question page, the box of the question's attachments, and the answer items as
// chat bubbles; an input bar and "提交" while the time-window verdict allows
// answering (editable with 3 and 4, read-only otherwise).
//
// Answer items take consecutive numbers (a voice takes its number when recording
// begins); each is stored at once in the item log and in the homework's item
// table, and the answer record is written as soon as it is made, so answers
// survive the process being killed. Deleting the highest item lets its number be
// taken again, with its files removed. Submission, confirmed or started by the
// 0.5 s deadline timer when the window closes, goes through ComitTask; success
// returns to the list, a failure keeps every answer.
//
// Made by the homework list with the list's record (shared: the submission's
// status shows in the list) and the verdict; pushed on the navigation stack. The
// screen is the parent's who opened it: once she has signed out, nothing it still
// has running (a recording, a picture, a film being made, the deadline timer)
// writes into the store or submits, since the store and the token may be the next
// parent's by then.
// Main thread only; work started on other queues comes back to the main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/SignInGeneration.h"
#include "frame/views/ScanImageView.h"
#include "homework/AnswerMode.h"
#include "homework/AsmDetailView.h"
#include "homework/AsmMode.h"
#include "homework/ChartMessage.h"
#include "homework/ChartTableViewCell.h"
#include "homework/ComitTask.h"
#include "homework/KeyBordVIew.h"
#include "homework/Recoder.h"
#include "platform/base/Json.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/MultiImagePickerController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "frame/Session.h"

namespace homework {

// The parts of the question package description the screen uses.
struct JsonMode {
    std::string QuestionId;
    std::string AssignmentId;
    base::Json QuestionList = base::Json::array();
    base::Json ResourceList = base::Json::array();
};

class AssignmentDetailViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public web::WebViewDelegate,
                                       public KeyBordVIewDelegate,
                                       public ChartTabelCellDelegate,
                                       public CommitTaskDelegate,
                                       public RecoderDelegate,
                                       public media::MultiImagePickerControllerDelegate,
                                       public media::AudioPlayerDelegate,
                                       public ui::ActionSheetDelegate,
                                       public frame::ScanImageDelegate {
public:
    static constexpr int kBackTag = 911;
    static constexpr int kSubmitTag = 912;
    // Said when a text answer could not be stored (a full disk); the text stays in its field.
    static constexpr const char* kAnswerNotSaved = "手机存储空间已满，回答未能保存";

    AssignmentDetailViewController();
    ~AssignmentDetailViewController() override;
    std::string className() const override { return "AssignmentDetailViewController"; }

    void InitWith(std::shared_ptr<AsmMode> record, int type);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // --- the list ---------------------------------------------------------------------
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void initwithTableData();
    void initTableview();
    void ChartTableViewToLastItem();
    void BackToPre();

    // --- the question page --------------------------------------------------------------
    void webViewDidFinishLoad(web::WebView&) override;
    std::string questionPagePath() const;

    // --- answering --------------------------------------------------------------------
    void KeyBordViewTextFiledBegin(KeyBordVIew&, ui::TextField&) override;
    void KeyBordViewTextFiledReturn(KeyBordVIew&, ui::TextField&) override;
    void beginRecord() override;
    void finishRecord() override;
    void cancleRecord() override;
    void ReRecord() override;
    void touchOut() override;
    void recoderTimeOut() override { finishRecord(); }
    void SaveFileDone() override;
    void SaveFileFailed() override;
    void addBtnClick() override;
    void didFinishPickingAssets(media::MultiImagePickerController&,
                                const std::vector<std::shared_ptr<media::Asset>>& assets) override;
    void didCancel(media::MultiImagePickerController&) override;
    void didCaptureVideo(media::MultiImagePickerController&, const std::filesystem::path& movie) override;
    // A video item from a movie file, exported to the answer folder.
    void addVideoItem(const std::filesystem::path& source);
    void encodeMovforMP4(const std::filesystem::path& source, const std::filesystem::path& target,
                         const ChartMessage& message);
    AnswerMode getAnswerModeForChartMessage(const ChartMessage& message) const;
    // Stores an answer item; false when the disk refused it.
    bool SaveMessageDB(const ChartMessage& message);
    // A new own item taking the next number.
    ChartMessage newItem(int contentType);

    // --- bubbles ----------------------------------------------------------------------
    void ItemContentCheck(ChartTableViewCell& cell, long tag) override;
    void LongPress(ChartTableViewCell& cell) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long index) override;
    void audioPlayerDidFinishPlaying(media::AudioPlayer&, bool) override;
    void stopPlaying();

    // --- attachments ------------------------------------------------------------------
    std::shared_ptr<ui::View> GetResourceView();
    void resourceItemTap(long index);
    void showDownLoadPic(const std::string& path);
    void RemoveView() override;
    void createMPPlayerController(const std::string& path);

    // --- time and submission ----------------------------------------------------------
    void setAnswerBeginTime();
    void verifyTimerInit();
    void verifyTimeisDestination();
    void alertShow();
    void commitTask();
    void recodeAnswerTime();
    void commitSuccess(AsmMode&) override;
    void commitFailed(AsmMode&) override;

    // --- state for callers and tests ------------------------------------------------------
    const std::shared_ptr<AsmMode>& aMode() const { return aMode_; }
    int verifyType() const { return verifyType_; }
    bool IscanEdit() const { return IscanEdit_; }
    const base::Json& jsonDic() const { return jsonDic_; }
    const JsonMode& JsonData() const { return JsonData_; }
    const std::optional<StuAnsMode>& smode() const { return smode_; }
    const std::vector<ChartMessage>& ShowMessageCellArr() const { return ShowMessageCellArr_; }
    int currentAnswerItem() const { return currentAnswerItem_; }
    const std::string& ContentText() const { return ContentText_; }
    bool isAutoCommit_back() const { return isAutoCommit_back_; }
    bool timerRunning() const { return verifyTimer_ && verifyTimer_->isValid(); }
    bool recording() const { return recording_; }
    const std::shared_ptr<AsmDetailView>& Asmdetail() const { return Asmdetail_; }
    const std::shared_ptr<ui::View>& AsmContent() const { return AsmContent_; }
    const std::shared_ptr<ui::TextView>& ContentView() const { return ContentView_; }
    const std::shared_ptr<ui::View>& AttachmentView() const { return AttachmentView_; }
    const std::shared_ptr<ui::TableView>& AnsTableView() const { return AnsTableView_; }
    const std::shared_ptr<web::WebView>& ContentWebView() const { return ContentWebView_; }
    const std::shared_ptr<KeyBordVIew>& ChatkeyBordView() const { return ChatkeyBordView_; }
    const std::shared_ptr<frame::ScanImageView>& scanIV() const { return scanIV_; }
    const std::shared_ptr<media::AudioPlayer>& player() const { return player_; }
    // Where the screen finds the photo library (the shared one unless set).
    void setPhotoLibrary(std::shared_ptr<media::PhotoLibrary> library) { library_ = std::move(library); }

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    std::shared_ptr<AssignmentDetailViewController> self();
    void readPackage();
    void keyBordViewWithMode();
    void keyboardWillShow(const base::Notification& note);
    void keyboardWillHide(const base::Notification& note);
    void storeAnswerRecord();
    void deleteItem(long row);
    std::string answerFolder() const;
    std::string questionFolderInAnswers() const;
    std::string homeworkFolder() const;
    std::shared_ptr<ui::View> createResourceTitleView(const gfx::Rect& frame, int count);
    std::shared_ptr<ui::View> createResourceItem(const base::Json& resource, const gfx::Rect& frame);
    void finishSubmission(bool success);
    // Shows `text` as the frame's progress error.
    static void showError(const std::string& text);

    const frame::SignInGeneration signIn_ = frame::SignInGeneration::now();
    std::shared_ptr<AsmMode> aMode_;
    int verifyType_ = 0;
    bool IscanEdit_ = false;
    base::Json jsonDic_ = nullptr;
    JsonMode JsonData_;
    std::optional<StuAnsMode> smode_;
    std::vector<ChartMessage> ShowMessageCellArr_;
    std::vector<frame::Row> LoaddataArr_;
    int currentAnswerItem_ = 1;
    std::string ContentText_;
    bool isAutoCommit_back_ = false;
    std::shared_ptr<base::Timer> verifyTimer_;
    double lastOpenfileDate_ = 0;
    double viewTop_ = 0;

    std::shared_ptr<AsmDetailView> Asmdetail_;
    std::shared_ptr<ui::View> AsmContent_;
    std::shared_ptr<ui::TextView> ContentView_;
    std::shared_ptr<ui::View> AttachmentView_;
    std::shared_ptr<ui::TableView> AnsTableView_;
    std::shared_ptr<web::WebView> ContentWebView_;
    std::shared_ptr<KeyBordVIew> ChatkeyBordView_;
    std::shared_ptr<ui::GestureRecognizer> hideKeyboardTap_;
    std::shared_ptr<frame::ScanImageView> scanIV_;
    std::shared_ptr<media::AudioPlayer> player_;
    std::weak_ptr<ChartTableViewCell> playingCell_;
    std::shared_ptr<Recoder> recoder_;
    bool recording_ = false;
    std::optional<int> voiceNumber_;  // the number of the voice being recorded or encoded
    std::shared_ptr<media::PhotoLibrary> library_;
    std::vector<std::shared_ptr<media::Asset>> pickedAssets_;
    std::shared_ptr<ui::ActionSheet> deleteSheet_;
    base::NotificationCenter::Token movieFinished_;
    bool submitting_ = false;
};

}  // namespace homework

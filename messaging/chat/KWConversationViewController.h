// KWConversationViewController: the kit's screen for one conversation (a type and a
// target): the messages in a vertically scrolling list, oldest at the top, the stored
// history in pages of 10 pulled in from above, time lines where 61 s or more pass
// between messages, and below the list the input bar with its emoji and plugin
// boards. It sends what the bar and boards hand it through the client, shows the
// client's stored message at once and marks it sent or failed when the server
// answers (a refusal adds its notice), resends a failed message on a tap of its mark,
// shows received messages of its conversation, marks its own messages read when read
// receipts are on, and offers Copy and Delete on a long press.
//
// Applications subclass it (the hooks below) and set the title.
//
// Threads: the list, the collection view and every counter are touched on the main
// thread only. The client's send blocks and the kit's message notification arrive on
// the client's threads and reach the list through the main queue, holding the screen
// weakly; the didSendMessage hook runs on the client's thread.
//
// The draft: the conversation's stored draft stays in the store while the chat is
// open (it is put into the input as the chat appears); what is typed replaces it a
// pause (kDraftPause) after the last change, written on the chat's own draft queue,
// never on the main thread, so a killed process loses at most that pause's typing.
// A send or an emptied input clears it. Leaving the chat and the session's end store
// the input at once, after the writes queued before. An input the store could not fill
// (no store open yet) stores only what she typed: left untouched, it clears nothing.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/chat/KWAlbumListViewController.h"
#include "messaging/chat/KWChatSessionInputBarControl.h"
#include "messaging/chat/KWConversationCollectionViewHeader.h"
#include "messaging/chat/KWEmojiBoardView.h"
#include "messaging/chat/KWLocationPickerViewController.h"
#include "messaging/chat/KWMessageBaseCell.h"
#include "messaging/chat/KWMessageCellDelegate.h"
#include "messaging/chat/KWMessageModel.h"
#include "messaging/chat/KWPluginBoardView.h"
#include "messaging/chat/KWVoiceCaptureControl.h"
#include "messaging/client/KWDiscussion.h"
#include "messaging/client/KWImageMessage.h"
#include "messaging/client/KWLocationMessage.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class KWConversationViewController : public ui::ViewController,
                                     public ui::CollectionViewDataSource,
                                     public ui::CollectionViewDelegateFlowLayout,
                                     public KWMessageCellDelegate,
                                     public KWChatSessionInputBarControlDelegate,
                                     public KWEmojiViewDelegate,
                                     public KWPluginBoardViewDelegate,
                                     public KWVoiceCaptureControlDelegate,
                                     public KWLocationPickerViewControllerDelegate,
                                     public KWAlbumListViewControllerDelegate,
                                     public media::ImagePickerControllerDelegate {
public:
    // Reuse identifiers of the cells the screen registers.
    static constexpr const char* kTextCell = "kwtextCellIndentifier";
    static constexpr const char* kRichCell = "kwrichCellIndentifier";
    static constexpr const char* kTipCell = "kwTipMessageCellIndentifier";
    static constexpr const char* kUnknownCell = "kwUnknownMessageCellIndentifier";
    static constexpr const char* kDividerCell = "kwOldMessageNotificationMessageCellIndentifier";
    static constexpr const char* kVoiceCell = "kwvoiceCellIndentifier";
    static constexpr const char* kLocationCell = "kwlocationCellIndentifier";
    static constexpr const char* kImageCell = "kwimageCellIndentifier";
    // Plugin board tags.
    static constexpr int kPluginAlbum = 1001, kPluginCamera = 1002, kPluginLocation = 1003;
    // The settings button of the bar (scripts tap it).
    static constexpr int kSettingsTag = 1997;
    // Times the separators and the paging use.
    static constexpr int64_t kTimeLineGapMs = 61000;
    static constexpr int kHistoryPage = 10;

    KWConversationViewController();
    KWConversationViewController(uint64_t conversationType, std::optional<std::string> targetId);
    ~KWConversationViewController() override;
    // The chat session it opens in, handed by whoever opens it (the conversation list, the
    // teachers' list), before it shows: her drafts, reads and sends are hers from then on.
    // One opened without writes nothing.
    void setChatSession(std::shared_ptr<KWChatSession> chat) { chat_ = std::move(chat); }
    const std::shared_ptr<KWChatSession>& chat() const { return chat_; }
    std::shared_ptr<KWChatSession> chatOfCell() const override { return chat_; }
    std::string className() const override { return "KWConversationViewController"; }

    // ---- properties ------------------------------------------------------------------
    uint64_t conversationType = 0;
    std::optional<std::string> targetId;
    std::optional<std::string> userName;
    std::vector<std::shared_ptr<KWMessageModel>> conversationDataRepository;
    const std::shared_ptr<ui::CollectionView>& conversationMessageCollectionView() const { return collection_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& customFlowLayout() const { return layout_; }
    const std::shared_ptr<KWConversationCollectionViewHeader>& collectionViewHeader() const { return header_; }
    const std::shared_ptr<KWChatSessionInputBarControl>& chatSessionInputBarControl();
    const std::shared_ptr<KWEmojiBoardView>& emojiBoardView();
    const std::shared_ptr<KWPluginBoardView>& pluginBoardView();
    bool hasEmojiBoardView() const { return emojiBoard_ != nullptr; }
    bool hasPluginBoardView() const { return pluginBoard_ != nullptr; }
    long long currentBottomBarStatus = 0;
    gfx::Rect KeyboardFrame;
    long long defaultInputType() const { return defaultInputType_; }
    void setDefaultInputType(long long type);
    bool displayUserNameInCell = true;
    std::optional<std::vector<int>> displayConversationTypeArray;
    bool enableUnreadMessageIcon = false;
    bool enableNewComingMessageIcon = false;
    bool enableSaveNewPhotoToLocalSystem = false;
    int defaultHistoryMessageCountOfChatRoom = 10;
    long long unReadMessage = 0;
    const std::shared_ptr<ui::Button>& unReadButton() const { return unReadButton_; }
    long long unreadNewMsgCount = 0;
    long long scrollNum = 0;
    long long sendOrReciveMessageNum = 0;
    bool isLoading = false;
    bool isConversationAppear = false;
    bool isNeedScrollToButtom = false;
    bool isChatRoomHistoryMessageLoaded = false;
    std::shared_ptr<KWDiscussion> currentDiscussion;
    std::shared_ptr<KWMessageModel> longPressSelectedModel;
    std::shared_ptr<KWMessage> tempMessage;
    bool isTakeNewPhoto = false;
    // The camera picker while it is open.
    std::shared_ptr<media::ImagePickerController> curPicker;

    // ---- set-up ------------------------------------------------------------------------
    // Registers a cell class for a kind of the subclass's own. A subclass registers its
    // kinds before the chat screen's viewDidLoad, which lays out the stored history:
    // registrations made before the list exists are kept and made with it.
    void registerClass(const std::string& identifier, ui::CollectionView::CellMaker make);
    static void setMessageAvatarStyle(long long style);
    static void setMessagePortraitSize(double width, double height);

    // ---- life cycle ----------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- the list ------------------------------------------------------------------------
    void appendAndDisplayMessage(const std::shared_ptr<KWMessage>& message);
    bool appendMessageModel(const std::shared_ptr<KWMessageModel>& model);
    void pushOldMessageModel(const std::shared_ptr<KWMessageModel>& model);
    void figureOutAllConversationDataRepository();
    void figureOutLatestModel(KWMessageModel& model);
    void loadLatestHistoryMessage();
    void loadMoreHistoryMessage();
    void scrollToBottomAnimated(bool animated);
    bool isAtTheBottomOfTableView();
    std::optional<ui::IndexPath> getLastIndexPathForVisibleItems();
    gfx::Size sizeForItem(ui::CollectionView& view, const ui::IndexPath& path);
    long findDataIndexFromMessageList(const KWMessageModel& model) const;
    void didTipUnReadButton();

    // ---- hooks ---------------------------------------------------------------------------
    virtual std::shared_ptr<ui::CollectionViewCell> kwConversationCollectionViewCellForItem(ui::CollectionView& view,
                                                                                            const ui::IndexPath& path);
    virtual gfx::Size kwConversationCollectionViewSizeForItem(ui::CollectionView& view, const ui::IndexPath& path);
    virtual void willDisplayConversationTableCell(KWMessageBaseCell&, const ui::IndexPath&) {}
    virtual std::shared_ptr<KWMessageContent> willSendMessage(std::shared_ptr<KWMessageContent> content) {
        return content;
    }
    virtual std::shared_ptr<KWMessage> willAppendAndDisplayMessage(std::shared_ptr<KWMessage> message) {
        return message;
    }
    // On the client's thread: 0 for success, else the error code.
    virtual void didSendMessage(long long /*status*/, const std::shared_ptr<KWMessageContent>&) {}
    virtual void uploadImage(const std::shared_ptr<KWMessage>& message,
                             const std::shared_ptr<KWUploadImageStatusListener>& listener);
    virtual void saveNewPhotoToLocalSystemAfterSendingSuccess(const std::shared_ptr<gfx::Image>&) {}
    virtual void notifyUnReadMessageCount(long long) {}
    virtual void leftBarButtonItemPressed();
    virtual void rightBarButtonItemClicked();

    // ---- sending -------------------------------------------------------------------------
    void sendMessage(std::shared_ptr<KWMessageContent> content, const std::optional<std::string>& pushContent);
    void sendImageMessage(std::shared_ptr<KWImageMessage> content, const std::optional<std::string>& pushContent,
                          bool appUpload = false);
    std::string getPushContent(const std::shared_ptr<KWMessageContent>& content);
    void resendMessage(const std::shared_ptr<KWMessageContent>& content);
    // The notice key of a server refusal, or nothing for codes that add no notice.
    static std::optional<std::string> refusalNoticeKey(int code);
    // Posted on the main queue once a refusal's notice is stored (the object is the
    // stored KWMessage): every chat screen of its conversation shows it.
    static constexpr const char* kSendNoticeNotification = "KWConversationSendNoticeNotification";

    // ---- bottom bar ----------------------------------------------------------------------
    void layoutBottomBarWithStatus(long long status);
    void animationLayoutBottomBarWithStatus(long long status);
    float getBoardViewBottonOriginY() const;
    void tap4ResetDefaultBottomBarStatus();
    // The emoji or plugin board open lies over the chat: a desktop's escape closes it
    // as a tap on the list does, before it would leave the chat.
    bool closeOverlay() override;

    // ---- receiving -----------------------------------------------------------------------
    void didReceiveMessageNotification(const base::Notification& n);
    // A delivered message, on the main thread.
    void messageArrived(const std::shared_ptr<KWMessage>& message, long long left);
    // Runs `block` on the main thread if the screen is still there then; callable from
    // any thread, even while the screen is being made.
    void onMainWhileAlive(std::function<void(KWConversationViewController&)> block);
    // Lives as long as the screen; other threads hold it weakly.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    void receiveMessageHasReadNotification(const base::Notification& n);
    void notifyUpdateUnreadMessageCount();
    const std::shared_ptr<ui::ImageView>& unreadRightBottomIcon();
    const std::shared_ptr<ui::Label>& unReadNewMessageLabel();
    void updateUnreadMsgCountLabel();
    void checkVisiableCell();

    // ---- message actions -----------------------------------------------------------------
    // The screen takes the first responder for its message menu, whose two actions it
    // performs.
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action, const void* sender) const override;
    void onCopyMessage();
    void onDeleteMessage();
    void deleteMessage(const std::shared_ptr<KWMessageModel>& model);

    // ---- collection view -----------------------------------------------------------------
    long numberOfItemsInSection(ui::CollectionView&, long) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<gfx::Size> referenceSizeForHeaderInSection(ui::CollectionView&, long) override {
        return gfx::Size{0, 0};
    }
    std::optional<bool> shouldHighlightItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override {
        return false;
    }
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;

    // ---- cell delegate -------------------------------------------------------------------
    bool didTapMessageCell(const std::shared_ptr<KWMessageModel>& model) override;
    bool didTapUrlInMessageCell(const std::string& url, const std::shared_ptr<KWMessageModel>&) override;
    bool didTapPhoneNumberInMessageCell(const std::string& url, const std::shared_ptr<KWMessageModel>&) override;
    bool didTapCellPortrait(const std::string&) override { return true; }
    bool didLongPressCellPortrait(const std::string&) override { return true; }
    bool didLongTouchMessageCell(const std::shared_ptr<KWMessageModel>& model, ui::View& view) override;
    bool didTapmessageFailedStatusViewForResend(const std::shared_ptr<KWMessageModel>& model) override;

    // ---- input bar, boards ---------------------------------------------------------------
    void keyboardWillShowWithFrame(const gfx::Rect& frame) override;
    void keyboardWillHide() override;
    void chatSessionInputBarControlContentSizeChanged(const gfx::Rect& frame) override;
    bool didTouchKeyboardReturnKey(KWChatSessionInputBarControl&, const std::string& text) override;
    void inputTextViewShouldChangeTextInRange(ui::TextView&, ui::TextRange, const std::string&) override;
    void didTouchEmojiButton(ui::Button&) override;
    void didTouchAddtionalButton(ui::Button&) override;
    void didTouchSwitchButton(bool voiceMode) override;
    void didTouchEmojiView(KWEmojiBoardView&, const std::optional<std::string>& emoji) override;
    void didSendButtonEvent(KWEmojiBoardView&, ui::Button&) override;
    void pluginBoardViewClickedItemWithTag(KWPluginBoardView&, long tag) override;

    // ---- voice and location --------------------------------------------------------------
    std::shared_ptr<KWVoiceCaptureControl> voiceCaptureControl;
    bool isAudioRecoderTimeOut = false;
    void didTouchRecordButon(ui::Button&, unsigned event) override;
    void onBeginRecordEvent();
    void onEndRecordEvent();
    void dragExitRecordEvent();
    void dragEnterRecordEvent();
    void onCancelRecordEvent();
    void destoryVoiceCaptureControl();
    void KWVoiceCaptureControlTimeout(bool successfully, double duration,
                                      const std::optional<std::string>& wavData) override;
    void openLocationPicker();
    void locationPickerDidSelectLocation(KWLocationPickerViewController& picker, device::LocationCoordinate2D location,
                                         const std::string& locationName,
                                         const std::shared_ptr<gfx::Image>& mapScreenShot) override;
    void presentLocationViewController(const std::shared_ptr<KWLocationMessage>& content);

    // ---- photos --------------------------------------------------------------------------
    // The album picker, presented once every album is listed.
    void openSystemAlbum();
    // One image message per picture, all stored at once and sent in order, whether or
    // not the screen stays.
    void albumListViewController(KWAlbumListViewController& list,
                                 const std::vector<std::shared_ptr<gfx::Image>>& selectedImages,
                                 bool isSendFullImage) override;
    // A picture file dropped on the window while the chat is in front goes as one
    // picked from the album; any other file is not taken.
    bool fileDropped(const std::filesystem::path& file) override;
    void sendPickedImages(const std::vector<std::shared_ptr<gfx::Image>>& selectedImages, bool isSendFullImage);
    void presentImagePreviewController(const std::shared_ptr<KWMessageModel>& model);
    // The platform's camera picker; the picture taken is sent as an image message.
    void openSystemCamera();
    void didFinishPickingMedia(media::ImagePickerController& picker, const media::PickedMedia& media) override;
    void didCancel(media::ImagePickerController& picker) override;

    // A cell of the kind `identifier` as the class registered for it, or null when the
    // kind has no class of that type (logged; the platform's empty cell is in `plain`).
    template <class Cell>
    static std::shared_ptr<Cell> dequeueCell(ui::CollectionView& view, const std::string& identifier,
                                             const ui::IndexPath& path,
                                             std::shared_ptr<ui::CollectionViewCell>& plain) {
        plain = view.dequeueReusableCell(identifier, path);
        auto cell = std::dynamic_pointer_cast<Cell>(plain);
        if (!cell) logWrongCell(identifier, plain.get());
        return cell;
    }

    // The screen behind a weak reference held by a delayed block, or null once it is gone.
    static std::shared_ptr<KWConversationViewController> lockScreen(const std::weak_ptr<ui::ViewController>& weak) {
        return std::static_pointer_cast<KWConversationViewController>(weak.lock());
    }

private:
    static void logWrongCell(const std::string& identifier, const ui::CollectionViewCell* cell);
    void kwinit();
    void initializedSubViews();
    std::shared_ptr<KWConversationViewController> self();
    std::shared_ptr<KWMessageModel> firstModelWithId(int64_t messageId) const;
    static void postStatus(int64_t messageId, const std::string& action, int64_t progress = 0);
    // Runs `work` on the main queue (`delay` seconds later, when above 0) if `chat`, the
    // chat session the work was started in, has not ended by then and no other user's
    // store is open.
    static void onMainFor(const std::shared_ptr<KWChatSession>& chat, double delay, std::function<void()> work);
    // A send's status posted by whichever screen sent it: this screen's model follows.
    void sendStatusChanged(const base::Notification& n);
    // A send the store refused (the phone's storage is full): the chat says so below it,
    // once while it is open; the line is not stored (there is no room for it).
    void sayStorageFull();
    // The session ends: the draft is kept in the ending user's store before it closes,
    // and this screen writes nothing to a store after.
    void sessionWillEnd();
    // Stores the input as the draft now, after the writes queued before (main thread).
    void saveDraft();
    // The input changed: the draft is stored once a pause follows.
    void draftChanged();
    // Queues the draft's write onto the draft queue, into the store of the user the chat
    // stores drafts for.
    void storeDraft(std::string text);
    // The input as a draft: trimmed of spaces and tabs.
    std::string typedDraft() const;
    // A stored draft put into the input as the chat appears, the keyboard raised for it
    // unless a public service's menu shows in place of the input.
    void showDraft(const std::string& draft);
    void setupUnReadMessageView();
    // The "unread messages below" divider, put in at `at` of the list.
    void insertUnreadDivider(size_t at);
    // Deletes the message from the store and its model from the list; false when the
    // model was no longer in the list.
    bool removeMessage(const std::shared_ptr<KWMessageModel>& model);
    // The model just appended goes above the kept models (made while no store could
    // take them) that end the list and are newer than it: true when it moved.
    bool placeBeforeKeptNewer();
    void keepCaretVisible();
    void clearConversation();

    std::shared_ptr<ui::CollectionView> collection_;
    std::shared_ptr<ui::CollectionViewFlowLayout> layout_;
    std::shared_ptr<KWConversationCollectionViewHeader> header_;
    std::shared_ptr<KWChatSessionInputBarControl> inputBar_;
    std::shared_ptr<KWEmojiBoardView> emojiBoard_;
    std::shared_ptr<KWPluginBoardView> pluginBoard_;
    std::shared_ptr<ui::Button> unReadButton_;
    std::shared_ptr<ui::ImageView> newMessageIcon_;
    std::shared_ptr<ui::Label> newMessageLabel_;
    long long defaultInputType_ = 0;
    // Cell classes registered before the list was made.
    std::vector<std::pair<std::string, ui::CollectionView::CellMaker>> earlyCells_;
    base::NotificationCenter::Token messageToken_, readToken_, clearToken_, statusToken_, noticeToken_, sessionToken_;
    // Sends' outcomes that came before their messages were shown (a send answered while
    // the main thread had not yet appended it), by message id: the next few only.
    std::map<int64_t, uint64_t> earlyOutcomes_;
    bool sessionEnded_ = false;
    // The input could not be filled from her store as the chat appeared (before her first
    // connect, or while her store is held): an input she left empty is not her draft.
    bool draftUnread_ = false;
    bool draftTyped_ = false;  // she changed the input since the chat appeared
    std::shared_ptr<base::Timer> draftTimer_;
    std::shared_ptr<base::DispatchQueue> draftQueue_;
    std::shared_ptr<KWChatSession> chat_;  // the parent's whose store keeps this chat's draft and sends
    bool storageFullSaid_ = false;

public:
    // How long typing rests before the draft is stored.
    static constexpr double kDraftPause = 1.0;
};

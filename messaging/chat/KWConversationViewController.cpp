// The chat screen's life cycle, its list (adding models, time lines), its cells and
// their sizes, history paging and the unread jump. Sending, the bottom bar, receiving
// and the message actions are in the KWConversationViewController*.cpp files beside it.
#include "messaging/chat/KWConversationViewController.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "messaging/chat/KWImageMessageCell.h"
#include "messaging/chat/KWLocationMessageCell.h"
#include "messaging/chat/KWOldMessageNotificationMessageCell.h"
#include "messaging/chat/KWRichContentMessageCell.h"
#include "messaging/chat/KWTextMeasure.h"
#include "messaging/chat/KWTextMessageCell.h"
#include "messaging/chat/KWTipMessageCell.h"
#include "messaging/chat/KWUnknownMessageCell.h"
#include "messaging/chat/KWVoiceMessageCell.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWRichContentMessage.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/client/KWVoiceMessage.h"
#include "messaging/client/KWLocationMessage.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/kit/KWLocalNotification.h"
#include "messaging/kit/KWOldMessageNotificationMessage.h"
#include "messaging/kit/KWSettingViewController.h"
#include "messaging/kit/KWSystemSoundPlayer.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

bool persistent(const std::shared_ptr<KWMessageContent>& content) {
    return content && (content->flags() & kKWPersistentStored);
}

// How many sends' outcomes a chat keeps for messages it has not shown yet.
constexpr size_t kEarlyOutcomesKept = 16;

}  // namespace

KWConversationViewController::KWConversationViewController() { kwinit(); }

KWConversationViewController::KWConversationViewController(uint64_t type, std::optional<std::string> target) {
    kwinit();
    conversationType = type;
    targetId = std::move(target);
}

KWConversationViewController::~KWConversationViewController() {
    if (collection_) {
        collection_->setDataSource({});
        collection_->setDelegate({});
    }
}

std::shared_ptr<KWConversationViewController> KWConversationViewController::self() {
    return std::static_pointer_cast<KWConversationViewController>(shared_from_this());
}

void KWConversationViewController::kwinit() {
    auto& center = base::NotificationCenter::shared();
    // The tokens die with the screen, so the handlers never outlive it.
    messageToken_ = center.observe(kKWKitDispatchMessageNotification, nullptr,
                                   [this](const base::Notification& n) { didReceiveMessageNotification(n); });
    readToken_ = center.observe(kKWSetMessageHasReadNotification, nullptr,
                                [this](const base::Notification& n) { receiveMessageHasReadNotification(n); });
    // The settings screen clears a conversation's messages: an open chat of that
    // conversation empties its list too.
    clearToken_ =
        center.observe(kKWClearConversationMessagesNotification, nullptr, [this](const base::Notification& n) {
            const auto& info = n.userInfo;
            const bool mine = info.is_object() &&
                              info.value("conversationType", -1) == static_cast<long long>(conversationType) &&
                              info.value("targetId", std::string()) == targetId.value_or("");
            if (!mine && info.is_object()) return;
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            base::DispatchQueue::main()->async([weak] {
                if (auto s = lockScreen(weak)) s->clearConversation();
            });
        });
    // Sends' outcomes and notices come from whichever screen sent them, on the main queue.
    statusToken_ = center.observe(kKNotificationMessageBaseCellUpdateSendingStatus, nullptr,
                                  [this](const base::Notification& n) { sendStatusChanged(n); });
    noticeToken_ = center.observe(kSendNoticeNotification, nullptr, [this](const base::Notification& n) {
        auto notice = std::static_pointer_cast<KWMessage>(n.object);
        if (notice && notice->conversationType == conversationType && notice->targetId == targetId)
            appendAndDisplayMessage(notice);
    });
    sessionToken_ = center.observe(kKWKitSessionWillEndNotification, nullptr,
                                   [this](const base::Notification&) { sessionWillEnd(); });
}

void KWConversationViewController::sendStatusChanged(const base::Notification& n) {
    auto info = std::static_pointer_cast<KWMessageCellNotificationModel>(n.object);
    if (!info) return;
    uint64_t status = 0;
    if (info->actionName == kConversationCellStatusSendSuccess)
        status = kKWSentStatusSent;
    else if (info->actionName == kConversationCellStatusSendFailed)
        status = kKWSentStatusFailed;
    else
        return;
    // The cell showing the model moves it too; a model with no cell now keeps it for
    // the cell it gets later.
    if (auto m = firstModelWithId(info->messageId)) {
        m->sentStatus = status;
    } else if (info->messageId > 0) {
        // The answer can come before the message is shown: its send was answered on the
        // send queue's thread while the main thread had not yet appended it. It is kept
        // for the model that comes; every chat hears every send, so only the last few.
        earlyOutcomes_[info->messageId] = status;
        if (earlyOutcomes_.size() > kEarlyOutcomesKept) earlyOutcomes_.erase(earlyOutcomes_.begin());
    }
}

void KWConversationViewController::sessionWillEnd() {
    // The input is the main thread's; the application ends its sessions there.
    if (sessionEnded_ || !base::RunLoop::main().isMainThread()) return;
    // A chat no longer open (out of its stack and its window) kept its draft as it went.
    const bool open = navigationController() || (isViewLoaded() && view()->window());
    if (open) saveDraft();
    // Nothing of this chat writes to a store after the session's end.
    if (draftTimer_) draftTimer_->invalidate();
    if (draftQueue_) draftQueue_->sync([] {});
    sessionEnded_ = true;
}

std::string KWConversationViewController::typedDraft() const {
    if (!inputBar_ || !inputBar_->inputTextView()) return {};
    const std::string text = inputBar_->inputTextView()->text();
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

void KWConversationViewController::saveDraft() {
    if (sessionEnded_ || !inputBar_ || !inputBar_->inputTextView()) return;
    if (draftTimer_) draftTimer_->invalidate();
    storeDraft(typedDraft());
    // Whoever shows the conversation next reads what was typed last.
    if (draftQueue_) draftQueue_->sync([] {});
}

void KWConversationViewController::draftChanged() {
    if (sessionEnded_) return;
    draftTyped_ = true;
    if (draftTimer_) draftTimer_->invalidate();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    draftTimer_ = base::Timer::scheduled(kDraftPause, false, [weak](base::Timer&) {
        if (auto s = lockScreen(weak)) s->storeDraft(s->typedDraft());
    });
}

void KWConversationViewController::storeDraft(std::string text) {
    if (sessionEnded_ || !targetId) return;
    // An input left as it came, which her store could not fill, would clear her draft.
    if (text.empty() && draftUnread_ && !draftTyped_) return;
    if (!draftQueue_) draftQueue_ = base::DispatchQueue::serial("com.kestwin.draftQueue");
    draftQueue_->async(
        [chat = chat_, type = static_cast<uint32_t>(conversationType), target = targetId, text = std::move(text)] {
            // Only into the store of the user this chat is open for.
            KWIMClient::sharedKWIMClient()->saveTextMessageDraft(chat, type, target, text);
        });
}

void KWConversationViewController::clearConversation() {
    conversationDataRepository.clear();
    if (collection_) collection_->reloadData();
}

void KWConversationViewController::registerClass(const std::string& identifier, ui::CollectionView::CellMaker make) {
    if (collection_)
        collection_->registerCellClass(identifier, std::move(make));
    else
        earlyCells_.emplace_back(identifier, std::move(make));
}

void KWConversationViewController::logWrongCell(const std::string& identifier, const ui::CollectionViewCell* cell) {
    // A plain cell is what the list gives for a kind nobody registered; it has said so.
    if (cell && typeid(*cell) == typeid(ui::CollectionViewCell)) return;
    LOG_ERROR("chat: the cell registered for \"" << identifier << "\" is not the class its messages need");
}

void KWConversationViewController::setMessageAvatarStyle(long long style) {
    KWIM::sharedKWIM()->globalMessageAvatarStyle = style;
}

void KWConversationViewController::setMessagePortraitSize(double width, double height) {
    KWIM::sharedKWIM()->setGlobalMessagePortraitSize({width, height});
}

// ---- building -------------------------------------------------------------------------

void KWConversationViewController::initializedSubViews() {
    if (collection_) return;
    layout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    layout_->setMinimumLineSpacing(0);
    layout_->setMinimumInteritemSpacing(0);
    layout_->setSectionInset({0, 0, 0, 0});
    layout_->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    auto v = view();
    v->setBackgroundColor(gfx::Color::white());
    auto nav = navigationController();
    const double top = nav && !nav->isNavigationBarHidden() ? 64 : 20;
    const gfx::Rect b = v->bounds();
    collection_ =
        std::make_shared<ui::CollectionView>(gfx::Rect{b.minX(), top, b.width(), b.height() - 50 - top}, layout_);
    collection_->setBackgroundColor(gfx::Color::fromRGB(230, 230, 230));
    collection_->setShowsHorizontalScrollIndicator(false);
    collection_->setAlwaysBounceVertical(true);
    header_ = std::make_shared<KWConversationCollectionViewHeader>(gfx::Rect{0, -40, b.width(), 40});
    header_->setTag(1999);
    collection_->addSubview(header_);
    collection_->registerCellClass(kTextCell, [] { return std::make_shared<KWTextMessageCell>(); });
    collection_->registerCellClass(kRichCell, [] { return std::make_shared<KWRichContentMessageCell>(); });
    collection_->registerCellClass(kVoiceCell, [] { return std::make_shared<KWVoiceMessageCell>(); });
    collection_->registerCellClass(kLocationCell, [] { return std::make_shared<KWLocationMessageCell>(); });
    collection_->registerCellClass(kTipCell, [] { return std::make_shared<KWTipMessageCell>(); });
    collection_->registerCellClass(kUnknownCell, [] { return std::make_shared<KWUnknownMessageCell>(); });
    collection_->registerCellClass(kDividerCell,
                                   [] { return std::make_shared<KWOldMessageNotificationMessageCell>(); });
    collection_->registerCellClass(kImageCell, [] { return std::make_shared<KWImageMessageCell>(); });
    for (auto& [identifier, make] : earlyCells_) collection_->registerCellClass(identifier, std::move(make));
    earlyCells_.clear();
    auto me = self();
    collection_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(me));
    collection_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(me));
    v->addSubview(collection_);
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::State::Ended) tap4ResetDefaultBottomBarStatus();
    });
    // Taps on a cell's own controls (links, the failed mark) still reach them.
    tap->setCancelsTouchesInView(false);
    collection_->addGestureRecognizer(tap);
}

// ---- life cycle -------------------------------------------------------------------------

void KWConversationViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setExtendedLayoutIncludesOpaqueBars(true);
    setAutomaticallyAdjustsScrollViewInsets(false);
    initializedSubViews();
    auto client = KWIMClient::sharedKWIMClient();
    if (conversationType == ConversationType::kChatRoom) {
        isChatRoomHistoryMessageLoaded = false;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        client->joinChatRoom(
            targetId, defaultHistoryMessageCountOfChatRoom, [] {},
            [weak](int) {
                base::DispatchQueue::main()->async([weak] {
                    auto s = weak.lock();
                    if (!s) return;
                    auto alert = std::make_shared<ui::AlertView>(KWKitUtility::localized("JoinChatRoomFailed"), "");
                    alert->show();
                    base::RunLoop::main().postAfter(1.0, [weak, alert] {
                        alert->dismissWithClickedButtonIndex(0, false);
                        if (auto screen = weak.lock())
                            if (auto nav = screen->navigationController()) nav->popViewController(true);
                    });
                });
            });
    } else {
        loadLatestHistoryMessage();
    }
    if (conversationType == ConversationType::kCustomerService)
        client->sendMessage(
            chat_, static_cast<uint32_t>(conversationType), targetId, std::make_shared<KWHandShakeMessage>(),
            std::nullopt, std::nullopt, [](int64_t) {}, [](int, int64_t) {});
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto settings =
        ui::BarButtonItem::withImage(gfx::Image::named("Setting"), ui::BarButtonItemStyle::Plain, [weak](auto&) {
            if (auto s = lockScreen(weak)) s->rightBarButtonItemClicked();
        });
    settings->setTag(kSettingsTag);
    navigationItem().setRightBarButtonItem(settings);
    layoutBottomBarWithStatus(0);
    client->clearMessagesUnreadStatus(chat_, static_cast<uint32_t>(conversationType), targetId);
    if (conversationType == ConversationType::kDiscussion) {
        client->getDiscussion(
            targetId,
            [weak](std::shared_ptr<KWDiscussion> d) {
                base::DispatchQueue::main()->async([weak, d] {
                    if (auto s = lockScreen(weak)) s->currentDiscussion = d;
                });
            },
            [](int) {});
    }
    if (client->getConversationMessageReceiptStatus(static_cast<uint32_t>(conversationType)) &&
        !conversationDataRepository.empty()) {
        for (auto it = conversationDataRepository.rbegin(); it != conversationDataRepository.rend(); ++it) {
            if ((*it)->messageDirection != kKWMessageDirectionReceive) continue;
            if ((*it)->sentTime != 0)
                client->sendReceiptMessage(chat_, static_cast<uint32_t>(conversationType), targetId, (*it)->sentTime);
            break;
        }
    }
}

void KWConversationViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    KWSystemSoundPlayer::defaultPlayer().setIgnoreConversationType(static_cast<uint32_t>(conversationType), targetId);
    if (enableUnreadMessageIcon) {
        if (conversationDataRepository.empty() && unReadButton_) {
            unReadButton_->removeFromSuperview();
            unReadButton_.reset();
            unReadMessage = 0;
        }
        if (unReadMessage > 10 && unReadMessage <= 150) setupUnReadMessageView();
    }
    scrollNum = 0;
    auto client = KWIMClient::sharedKWIMClient();
    // A store held by a full disk is tried again whenever a chat is opened.
    client->retryHeldStore();
    // The stored draft stays stored while the chat is open: a kill loses none of it.
    auto draft = client->getTextMessageDraft(chat_, static_cast<uint32_t>(conversationType), targetId);
    draftUnread_ = !draft && !client->draftReadable(chat_, static_cast<uint32_t>(conversationType), targetId);
    draftTyped_ = false;
    if (draft && !draft->empty()) showDraft(*draft);
}

void KWConversationViewController::showDraft(const std::string& draft) {
    auto& bar = chatSessionInputBarControl();
    bar->inputTextView()->setText(draft);
    // Under a public service's menu the draft waits in the input, the menu staying up.
    const auto& menu = bar->menuContainerView();
    if (!menu || menu->isHidden()) bar->inputTextView()->becomeFirstResponder();
    bar->textViewDidChange(*bar->inputTextView());
}

void KWConversationViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    isConversationAppear = true;
    KWIMClient::sharedKWIMClient()->clearMessagesUnreadStatus(chat_, static_cast<uint32_t>(conversationType), targetId);
    // Read here: its notification on the desktop has said what it had to say.
    if (targetId)
        ui::Application::shared().withdrawDeliveredNotifications(
            KWLocalNotification::threadOf(static_cast<uint32_t>(conversationType), *targetId));
}

void KWConversationViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    KWSystemSoundPlayer::defaultPlayer().resetIgnoreConversation();
    if (!sessionEnded_)
        KWIMClient::sharedKWIMClient()->clearMessagesUnreadStatus(chat_, static_cast<uint32_t>(conversationType),
                                                                  targetId);
    base::NotificationCenter::shared().post(KWVoiceMessageCell::kStopVoicePlayerNotification);
    isConversationAppear = false;
    saveDraft();
}

void KWConversationViewController::rightBarButtonItemClicked() {
    auto nav = navigationController();
    if (!nav) return;
    // Public-service profiles belong to the public-service screens; every type here
    // opens the conversation's settings.
    auto settings = std::make_shared<KWSettingViewController>();
    settings->conversationType = static_cast<uint32_t>(conversationType);
    settings->targetId = targetId;
    nav->pushViewController(settings, true);
}

// ---- the list ---------------------------------------------------------------------------

void KWConversationViewController::pushOldMessageModel(const std::shared_ptr<KWMessageModel>& model) {
    if (!model || !persistent(model->content)) return;
    // Messages no store took have no id of their own: each one is shown.
    if (model->messageId > 0)
        for (const auto& m : conversationDataRepository)
            if (m->messageId == model->messageId) return;
    model->isDisplayNickname = model->messageDirection == kKWMessageDirectionReceive && displayUserNameInCell;
    conversationDataRepository.insert(conversationDataRepository.begin(), model);
}

bool KWConversationViewController::appendMessageModel(const std::shared_ptr<KWMessageModel>& model) {
    if (!model) return false;
    if (model->messageId != -1) {
        // Messages the store refused have no id of their own: each one is shown.
        if (model->messageId > 0)
            for (const auto& m : conversationDataRepository)
                if (m->messageId == model->messageId) return false;
        if (!persistent(model->content)) return false;
    }
    model->isDisplayNickname = model->messageDirection == kKWMessageDirectionReceive && displayUserNameInCell;
    if (auto early = earlyOutcomes_.find(model->messageId); early != earlyOutcomes_.end()) {
        model->sentStatus = early->second;
        earlyOutcomes_.erase(early);
    }
    conversationDataRepository.push_back(model);
    return true;
}

void KWConversationViewController::appendAndDisplayMessage(const std::shared_ptr<KWMessage>& message) {
    if (!message) return;
    ++sendOrReciveMessageNum;
    auto model = std::make_shared<KWMessageModel>(*message);
    figureOutLatestModel(*model);
    if (!appendMessageModel(model) || !collection_) return;
    if (placeBeforeKeptNewer()) return;
    const long count = static_cast<long>(conversationDataRepository.size());
    if (collection_->numberOfItemsInSection(0) != count - 1) {
        LOG_ERROR("Error, datasource and collectionview are inconsistent!!");
        collection_->reloadData();
        return;
    }
    collection_->insertItemsAtIndexPaths({ui::IndexPath::forItem(count - 1, 0)});
    if (isAtTheBottomOfTableView() || isNeedScrollToButtom) {
        scrollToBottomAnimated(true);
        isNeedScrollToButtom = false;
    }
}

bool KWConversationViewController::placeBeforeKeptNewer() {
    // What she made while no store could take it ends the list, kept; a message sent
    // before some of it (the teacher's, pulled at her first connect) goes above those.
    auto& list = conversationDataRepository;
    size_t at = list.size() - 1;
    const int64_t time = list.back()->sentTime > 0 ? list.back()->sentTime : list.back()->separatorTime();
    while (at > 0 && list[at - 1]->messageId == kKWMessageIdNotStored && list[at - 1]->separatorTime() > time) --at;
    if (at == list.size() - 1) return false;
    std::rotate(list.begin() + static_cast<long>(at), list.end() - 1, list.end());
    figureOutAllConversationDataRepository();
    collection_->reloadData();
    return true;
}

void KWConversationViewController::figureOutAllConversationDataRepository() {
    for (size_t i = 0; i < conversationDataRepository.size(); ++i) {
        auto& m = *conversationDataRepository[i];
        if (isExactly<KWOldMessageNotificationMessage>(m.content.get())) {
            m.isDisplayMessageTime = false;
        } else if (i == 0) {
            m.isDisplayMessageTime = true;
        } else {
            const int64_t gap = m.separatorTime() - conversationDataRepository[i - 1]->separatorTime();
            m.isDisplayMessageTime = std::llabs(gap) >= kTimeLineGapMs;
        }
        // The row height depends on the time line.
        m.cellSize = {};
    }
}

void KWConversationViewController::figureOutLatestModel(KWMessageModel& model) {
    if (conversationDataRepository.empty()) {
        model.isDisplayMessageTime = true;
        return;
    }
    const int64_t gap = model.separatorTime() - conversationDataRepository.back()->separatorTime();
    model.isDisplayMessageTime = std::llabs(gap) >= kTimeLineGapMs;
}

void KWConversationViewController::loadLatestHistoryMessage() {
    auto messages = KWIMClient::sharedKWIMClient()->getLatestMessages(chat_, static_cast<uint32_t>(conversationType),
                                                                      targetId, kHistoryPage);
    if (messages)
        for (const auto& m : *messages) pushOldMessageModel(std::make_shared<KWMessageModel>(*m));
    figureOutAllConversationDataRepository();
    if (collection_) collection_->reloadData();
}

void KWConversationViewController::loadMoreHistoryMessage() {
    const int64_t oldest = conversationDataRepository.empty() ? -1 : conversationDataRepository.front()->messageId;
    auto messages = KWIMClient::sharedKWIMClient()->getHistoryMessages(chat_, static_cast<uint32_t>(conversationType),
                                                                       targetId, oldest, kHistoryPage);
    const long fetched = messages ? static_cast<long>(messages->size()) : 0;
    if (messages)
        for (const auto& m : *messages) pushOldMessageModel(std::make_shared<KWMessageModel>(*m));
    ++scrollNum;
    if (scrollNum * kHistoryPage + kHistoryPage > unReadMessage) {
        if (unReadButton_ && enableUnreadMessageIcon) {
            const size_t count = conversationDataRepository.size();
            const size_t p =
                static_cast<size_t>(static_cast<long long>(count) - sendOrReciveMessageNum - unReadMessage);
            if (p < count) insertUnreadDivider(p);
            unReadButton_->removeFromSuperview();
            unReadButton_.reset();
        }
        unReadMessage = 0;
    }
    figureOutAllConversationDataRepository();
    if (!collection_) return;
    collection_->reloadData();
    if (!conversationDataRepository.empty() && fetched >= 1 && collection_->numberOfItemsInSection(0) >= fetched - 1)
        collection_->scrollToItemAtIndexPath(ui::IndexPath::forItem(fetched - 1, 0),
                                             ui::CollectionViewScrollPosition::Top, false);
}

void KWConversationViewController::scrollToBottomAnimated(bool animated) {
    if (!collection_ || collection_->numberOfSections() < 1) return;
    const long n = collection_->numberOfItemsInSection(0);
    if (n < 2) return;
    collection_->layoutIfNeeded();
    collection_->scrollToItemAtIndexPath(ui::IndexPath::forItem(n - 1, 0), ui::CollectionViewScrollPosition::Bottom,
                                         animated);
}

bool KWConversationViewController::isAtTheBottomOfTableView() {
    if (!collection_) return true;
    collection_->layoutIfNeeded();
    if (collection_->contentSize().height <= collection_->frame().height()) return true;
    auto last = getLastIndexPathForVisibleItems();
    const long count = static_cast<long>(conversationDataRepository.size());
    return last && last->item() >= count - 2;
}

std::optional<ui::IndexPath> KWConversationViewController::getLastIndexPathForVisibleItems() {
    if (!collection_) return std::nullopt;
    std::optional<ui::IndexPath> last;
    for (const auto& p : collection_->indexPathsForVisibleItems())
        if (!last || p.item() > last->item()) last = p;
    return last;
}

long KWConversationViewController::findDataIndexFromMessageList(const KWMessageModel& model) const {
    // The model itself first: messages no store took share one id, so an id names
    // none of them.
    for (size_t i = 0; i < conversationDataRepository.size(); ++i)
        if (conversationDataRepository[i].get() == &model) return static_cast<long>(i);
    for (size_t i = 0; model.messageId > 0 && i < conversationDataRepository.size(); ++i) {
        const auto& m = conversationDataRepository[i];
        if (m->messageId == model.messageId && !isExactly<KWOldMessageNotificationMessage>(m->content.get()))
            return static_cast<long>(i);
    }
    return 0;
}

std::shared_ptr<KWMessageModel> KWConversationViewController::firstModelWithId(int64_t messageId) const {
    // An id shared by messages no store took names none of them.
    if (messageId <= 0) return nullptr;
    for (const auto& m : conversationDataRepository)
        if (m->messageId == messageId) return m;
    return nullptr;
}

// ---- cells and sizes -------------------------------------------------------------------

long KWConversationViewController::numberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(conversationDataRepository.size());
}

std::shared_ptr<ui::CollectionViewCell> KWConversationViewController::cellForItemAtIndexPath(
    ui::CollectionView& view, const ui::IndexPath& path) {
    auto model = conversationDataRepository.at(static_cast<size_t>(path.item()));
    if (!displayUserNameInCell && model->messageDirection == kKWMessageDirectionReceive)
        model->isDisplayNickname = false;
    const KWMessageContent* content = model->content.get();
    std::shared_ptr<KWMessageBaseCell> cell;
    std::shared_ptr<ui::CollectionViewCell> plain;
    bool withDelegate = true;
    auto dequeue = [&](const char* id) { return dequeueCell<KWMessageBaseCell>(view, id, path, plain); };
    if (isExactly<KWTextMessage>(content)) {
        cell = dequeue(kTextCell);
    } else if (isExactly<KWRichContentMessage>(content)) {
        cell = dequeue(kRichCell);
    } else if (isExactly<KWVoiceMessage>(content)) {
        cell = dequeue(kVoiceCell);
    } else if (isExactly<KWLocationMessage>(content)) {
        cell = dequeue(kLocationCell);
    } else if (isExactly<KWDiscussionNotificationMessage>(content) ||
               isExactly<KWInformationNotificationMessage>(content)) {
        cell = dequeue(kTipCell);
    } else if (isExactly<KWOldMessageNotificationMessage>(content)) {
        cell = dequeue(kDividerCell);
        withDelegate = false;
    } else if (isExactly<KWImageMessage>(content)) {
        cell = dequeue(kImageCell);
    } else {
        withDelegate = false;
        auto hooked = kwConversationCollectionViewCellForItem(view, path);
        cell = std::dynamic_pointer_cast<KWMessageBaseCell>(hooked);
        if (!cell) return hooked;
    }
    if (!cell) return plain;
    cell->setDataModel(model);
    if (withDelegate) cell->setDelegate(std::static_pointer_cast<KWMessageCellDelegate>(self()));
    if (KWIMClient::sharedKWIMClient()->getConversationMessageReceiptStatus(static_cast<uint32_t>(conversationType)))
        cell->isDisplayReadStatus = true;
    willDisplayConversationTableCell(*cell, path);
    return cell;
}

std::shared_ptr<ui::CollectionViewCell> KWConversationViewController::kwConversationCollectionViewCellForItem(
    ui::CollectionView& view, const ui::IndexPath& path) {
    std::shared_ptr<ui::CollectionViewCell> plain;
    auto cell = dequeueCell<KWMessageBaseCell>(view, kUnknownCell, path, plain);
    if (!cell) return plain;
    cell->setDataModel(conversationDataRepository.at(static_cast<size_t>(path.item())));
    return cell;
}

gfx::Size KWConversationViewController::kwConversationCollectionViewSizeForItem(ui::CollectionView& view,
                                                                                const ui::IndexPath&) {
    return {view.bounds().width(), 65};
}

std::optional<gfx::Size> KWConversationViewController::sizeForItemAtIndexPath(ui::CollectionView& view,
                                                                              const ui::IndexPath& path) {
    auto& model = *conversationDataRepository.at(static_cast<size_t>(path.item()));
    if (model.cellSize.height != 0) return model.cellSize;
    const KWMessageContent* c = model.content.get();
    if (isExactly<KWOldMessageNotificationMessage>(c)) {
        model.cellSize = {view.frame().width(), 40};
        return model.cellSize;
    }
    if (isExactly<KWTextMessage>(c) || isExactly<KWImageMessage>(c) || isExactly<KWVoiceMessage>(c) ||
        isExactly<KWLocationMessage>(c) || isExactly<KWRichContentMessage>(c) ||
        isExactly<KWInformationNotificationMessage>(c) || isExactly<KWDiscussionNotificationMessage>(c)) {
        model.cellSize = sizeForItem(view, path);
        return model.cellSize;
    }
    gfx::Size s = kwConversationCollectionViewSizeForItem(view, path);
    if (model.isDisplayMessageTime) s.height += 30;
    return s;
}

gfx::Size KWConversationViewController::sizeForItem(ui::CollectionView& view, const ui::IndexPath& path) {
    const auto& model = *conversationDataRepository.at(static_cast<size_t>(path.item()));
    const double w = view.frame().width();
    const auto portrait = KWIM::sharedKWIM()->globalMessagePortraitSize();
    const KWMessageContent* c = model.content.get();
    const double unlimited = std::numeric_limits<float>::max();
    if (isExactly<KWInformationNotificationMessage>(c) || isExactly<KWDiscussionNotificationMessage>(c)) {
        const double h = kwchat::ceilf32(
            kwchat::measure(KWKitUtility::formatMessage(model.content), 12.5, {w - 60, unlimited}).height);
        return {w, h + (model.isDisplayMessageTime ? 55 : 25)};
    }
    double content = 0;
    if (auto* text = dynamic_cast<const KWTextMessage*>(c); text && isExactly<KWTextMessage>(c)) {
        const double h = kwchat::measure(text->content.value_or(""), 16, {w - 2 * portrait.width - 80, 8000}).height;
        content = std::max(kwchat::ceilf32(h) + 15, 35.0);
    } else if (auto* image = dynamic_cast<const KWImageMessage*>(c); image && isExactly<KWImageMessage>(c)) {
        const auto thumb = image->thumbnailImage();
        content = KWImageMessageCell::shownSize(thumb ? thumb->size() : gfx::Size{0, 0}).height;
    } else if (isExactly<KWVoiceMessage>(c)) {
        content = 36;
    } else if (isExactly<KWLocationMessage>(c)) {
        content = KWLocationMessageCell::kHeight;
    } else if (auto* rich = dynamic_cast<const KWRichContentMessage*>(c); rich && isExactly<KWRichContentMessage>(c)) {
        content = kwchat::measure(rich->title.value_or(""), 16, {200, unlimited}).height + 90;
    }
    if (model.isDisplayNickname && model.messageDirection == kKWMessageDirectionReceive) content += 20;
    content = std::max(content, portrait.height);
    return {w, content + (model.isDisplayMessageTime ? 50 : 20)};
}

// ---- paging ---------------------------------------------------------------------------

void KWConversationViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    if (enableNewComingMessageIcon || unreadNewMsgCount != 0) checkVisiableCell();
    if (scroll.contentOffset().y < -5) {
        header_->startAnimating();
    } else {
        header_->stopAnimating();
        isLoading = false;
    }
}

void KWConversationViewController::scrollViewDidEndDragging(ui::ScrollView& scroll, bool) {
    if (scroll.contentOffset().y < -15 && !isLoading) {
        isLoading = true;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        base::RunLoop::main().postAfter(0.4, [weak] {
            if (auto s = lockScreen(weak)) s->loadMoreHistoryMessage();
        });
    }
}

void KWConversationViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (currentBottomBarStatus != 0) layoutBottomBarWithStatus(0);
}

// ---- unread jump ------------------------------------------------------------------------

void KWConversationViewController::setupUnReadMessageView() {
    if (unReadButton_) unReadButton_->removeFromSuperview();
    const double screenWidth = ui::Screen::main().bounds().width();
    unReadButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    unReadButton_->setFrame({screenWidth - 124, 70, 124, 36});
    unReadButton_->setBackgroundImage(KWKitUtility::imageNamed("up", "Kestwin.bundle"));
    auto label = std::make_shared<ui::Label>(gfx::Rect{10, 0, 0, 36});
    std::string format = KWKitUtility::localized("Right_unReadMessage");
    if (auto at = format.find("%ld"); at != std::string::npos) format.replace(at, 3, std::to_string(unReadMessage));
    label->setText(format);
    label->setFont(gfx::Font::systemFont(12));
    label->setTextColor(gfx::Color(1 / 255.0, 149 / 255.0, 1.0, 1.0));
    label->setTextAlignment(gfx::TextAlignment::Center);
    unReadButton_->addSubview(label);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    unReadButton_->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto s = lockScreen(weak)) s->didTipUnReadButton();
    });
    view()->addSubview(unReadButton_);
    // Fit the button to its text.
    const double w = kwchat::measure(label->text(), 12, {2000, 36}, gfx::kUsesLineFragmentOrigin).width;
    label->setFrame({10, 0, w, 36});
    const gfx::Rect f = unReadButton_->frame();
    unReadButton_->setFrame({view()->bounds().width() - w - 33, f.minY(), w + 38, f.height()});
    auto arrow = std::make_shared<ui::ImageView>(KWKitUtility::imageNamed("arrow", "Kestwin.bundle"));
    arrow->setFrame({w + 38 - 23, 13, 11, f.height() - 26});
    unReadButton_->addSubview(arrow);
}

void KWConversationViewController::insertUnreadDivider(size_t at) {
    KWMessage divider(static_cast<uint32_t>(conversationType), targetId, kKWMessageDirectionSend, -1,
                      std::make_shared<KWOldMessageNotificationMessage>());
    auto model = std::make_shared<KWMessageModel>(divider);
    // It carries the id of the message it stands above.
    if (at < conversationDataRepository.size()) model->messageId = conversationDataRepository[at]->messageId;
    conversationDataRepository.insert(conversationDataRepository.begin() + static_cast<long>(at), model);
}

void KWConversationViewController::didTipUnReadButton() {
    if (unReadButton_) unReadButton_->removeFromSuperview();
    const int64_t oldest = conversationDataRepository.empty() ? -1 : conversationDataRepository.front()->messageId;
    auto messages =
        KWIMClient::sharedKWIMClient()->getHistoryMessages(chat_, static_cast<uint32_t>(conversationType), targetId,
                                                           oldest, static_cast<int>(unReadMessage - kHistoryPage));
    if (messages)
        for (const auto& m : *messages) pushOldMessageModel(std::make_shared<KWMessageModel>(*m));
    unReadMessage = 0;
    if (unReadButton_ && enableUnreadMessageIcon) {
        insertUnreadDivider(0);
        unReadButton_->removeFromSuperview();
        unReadButton_.reset();
    }
    figureOutAllConversationDataRepository();
    if (!collection_) return;
    collection_->reloadData();
    if (!conversationDataRepository.empty())
        collection_->scrollToItemAtIndexPath(ui::IndexPath::forItem(0, 0), ui::CollectionViewScrollPosition::Top, true);
}

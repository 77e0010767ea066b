/*
 * Lays out a person's message row and keeps its portrait, name and send marks in step with the
 * model. setDataModel fills the row and sets the frames; each new content frame then moves the
 * status area through the frame callback. Sender records come at once from the loader or later
 * through userInfoDidLoad. Status notifications change the model's sentStatus first, and
 * updateStatusContentView then queues applyStatus, which reads the model again. Both queued paths
 * hold the cell weakly and check it when they run, since it may have been reused or destroyed.
 */
#include "messaging/chat/KWMessageCell.h"

#include "messaging/client/KWIMClient.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

constexpr const char* kBundle = "Kestwin.bundle";

std::shared_ptr<ui::View> statusText(const std::string& key) {
    auto view = std::make_shared<ui::View>(gfx::Rect{0, 0, 40, 20});
    auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 40, 20});
    label->setText(KWKitUtility::localized(key));
    label->setFont(gfx::Font::systemFont(14));
    label->setTextColor(gfx::Color::fromRGB(140, 140, 140));
    view->addSubview(label);
    // Starts hidden; applyStatus decides which of the two texts appears.
    view->setHidden(true);
    return view;
}

}  // namespace

KWMessageCell::KWMessageCell() {
    portrait_ = std::make_shared<ui::RemoteImageView>();
    portrait_->setPlaceholderImage(KWKitUtility::imageNamed("default_portrait_msg", kBundle));
    portrait_->setContentMode(ui::ContentMode::ScaleAspectFill);
    content_ = std::make_shared<KWContentView>();
    nickname_ = std::make_shared<ui::Label>();
    nickname_->setFont(gfx::Font::systemFont(12.5));
    nickname_->setTextColor(gfx::Color::gray());
    portrait_->setUserInteractionEnabled(true);
    portrait_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureRecognizer::State::Ended || !model_) return;
        if (auto d = delegate()) d->didTapCellPortrait(model_->senderUserId.value_or(""));
    }));
    portrait_->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        // A long press passes through several states; acting on Began alone reports it once, while
        // the finger is still down. A missing sender id is passed as an empty string.
        if (g.state() != ui::GestureRecognizer::State::Began || !model_) return;
        if (auto d = delegate()) d->didLongPressCellPortrait(model_->senderUserId.value_or(""));
    }));
    baseContentView()->addSubview(portrait_);
    baseContentView()->addSubview(content_);
    baseContentView()->addSubview(nickname_);
    setPortraitStyle(KWIM::sharedKWIM()->globalMessageAvatarStyle.load());
    status_ = std::make_shared<ui::View>(gfx::Rect{0, 0, 25, 25});
    baseContentView()->addSubview(status_);
    // The block runs inside setFrame, so it must not keep the cell alive.
    content_->registerFrameChangedEvent([this](const gfx::Rect& f) {
        if (!model_) return;
        // Right edge 10 left of the content, and centre 10 above its middle: a content frame at x
        // 100, y 10, height 40 puts the area at x 65, y 7.5. Received messages get an empty frame.
        if (model_->messageDirection == kKWMessageDirectionSend)
            status_->setFrame({f.minX() - 10 - 25, f.minY() + (f.height() - 25) / 2 - 10, 25, 25});
        else
            status_->setFrame({});
    });
    failed_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    failed_->setFrame({0, 0, 25, 25});
    failed_->setImage(KWKitUtility::imageNamed("message_send_fail_status", kBundle));
    failed_->setHidden(true);
    failed_->setTag(kFailedStatusTag);
    failed_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) {
        if (auto d = delegate(); d && model_) d->didTapmessageFailedStatusViewForResend(model_);
    });
    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    // Stopping does not hide the spinner, so applyStatus has to set its hidden state as well as
    // stop it.
    spinner_->setHidesWhenStopped(false);
    spinner_->setFrame({0, 0, spinner_->bounds().width(), spinner_->bounds().height()});
    spinner_->setHidden(true);
    readView_ = statusText("MessageHasRead");
    sentView_ = statusText("MessageHasSend");
    // All four marks sit inside status_, so hiding that one view for a received message hides them
    // together.
    status_->addSubview(failed_);
    status_->addSubview(spinner_);
    status_->addSubview(readView_);
    status_->addSubview(sentView_);
}

// The loader was given this cell's plain pointer, so it must be taken back before the cell is
// gone.
KWMessageCell::~KWMessageCell() { KWUserInfoLoader::sharedUserInfoLoader().removeObserver(this); }

// Style 0 uses the configured radius and style 1 half the portrait height, so a height of 46 gives
// 23. Other values leave the radius as it was.
void KWMessageCell::setPortraitStyle(long long style) {
    portraitStyle_ = style;
    auto kit = KWIM::sharedKWIM();
    if (style == 0) portrait_->setCornerRadius(kit->portraitImageViewCornerRadius.load());
    if (style == 1) portrait_->setCornerRadius(kit->globalMessagePortraitSize().height / 2);
    portrait_->setClipsToBounds(true);
}

void KWMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    // Must come first: it sets model_ and the direction and sizes the base content view, all of
    // which setCellAutoLayout reads.
    KWMessageBaseCell::setDataModel(model);
    sentView_->setHidden(true);
    readView_->setHidden(true);
    displayNickname_ = model && model->isDisplayNickname;
    // Set for every message: a reused cell must not keep a service row's picture.
    const bool service = model && model->conversationType == ConversationType::kCustomerService &&
                         model->messageDirection == kKWMessageDirectionReceive;
    portrait_->setPlaceholderImage(
        KWKitUtility::imageNamed(service ? "portrait_kefu" : "default_portrait_msg", kBundle));
    if (model) {
        auto& loader = KWUserInfoLoader::sharedUserInfoLoader();
        // A reused cell may still be waiting for its previous sender, so it is unregistered before
        // a new load registers it again.
        loader.removeObserver(this);
        if (auto account = publicServiceSender(*model)) {
            // A followed account writes as itself: its own portrait and name.
            showUserInfo(account);
        } else if (auto info = loader.loadUserInfo(model->senderUserId, this)) {
            model->userInfo = info;
            showUserInfo(info);
        } else {
            // Clears the previous sender's picture and name, which would otherwise stay on a
            // reused cell until the record arrives.
            portrait_->setImageURL("");
            nickname_->setText("");
        }
    }
    setCellAutoLayout();
}

// The profile is looked up by targetId, the account, while the returned record carries the
// message's senderUserId. A null result sends setDataModel on to the user loader.
std::shared_ptr<KWUserInfo> KWMessageCell::publicServiceSender(const KWMessageModel& model) {
    if ((model.conversationType != ConversationType::kAppPublicService &&
         model.conversationType != ConversationType::kPublicService) ||
        model.messageDirection != kKWMessageDirectionReceive)
        return nullptr;
    auto profile = KWIMClient::sharedKWIMClient()->getPublicServiceProfile(
        static_cast<uint32_t>(model.conversationType), model.targetId);
    if (!profile) return nullptr;
    return std::make_shared<KWUserInfo>(model.senderUserId, profile->name, profile->portraitUrl);
}

void KWMessageCell::showUserInfo(const std::shared_ptr<KWUserInfo>& info) {
    portrait_->setImageURL(info->portraitUri.value_or(""));
    nickname_->setText(info->name());
}

// With a portrait 40 wide, received content starts at x 62, and at y 30 under a name or 10 without
// one. In a row 320 wide, sent content runs from 58 to 258 and the portrait starts at 270, so the
// gap is 12 on both sides.
void KWMessageCell::setCellAutoLayout() {
    const gfx::Rect b = baseContentView()->bounds();
    const auto size = KWIM::sharedKWIM()->globalMessagePortraitSize();
    contentWidth_ = kDefaultContentWidth;
    if (messageDirection() == kKWMessageDirectionReceive) {
        nickname_->setHidden(!displayNickname_);
        portrait_->setFrame({10, 10, size.width, size.height});
        nickname_->setFrame({size.width + 22, 10, 200, 17});
        const double y = displayNickname_ ? 30 : 10;
        content_->setFrame({size.width + 22, y, contentWidth_, b.height() - y});
    } else {
        nickname_->setHidden(true);
        portrait_->setFrame({b.width() - (size.width + 10), 10, size.width, size.height});
        content_->setFrame({b.width() - (contentWidth_ + 12 + size.width + 10), 10, contentWidth_, b.height() - 10});
    }
    // Comes after the frames are set, and passes model_, which may be null.
    updateStatusContentView(model_);
}

void KWMessageCell::updateStatusContentView(const std::shared_ptr<KWMessageModel>& model) {
    sentView_->setHidden(true);
    readView_->setHidden(true);
    if (!model) return;
    if (model->messageDirection == kKWMessageDirectionReceive) {
        status_->setHidden(true);
        return;
    }
    status_->setHidden(false);
    std::weak_ptr<ui::View> weak = weak_from_this();
    // applyStatus takes model_ when it runs, not the model passed here, so a cell reused in
    // between shows the marks of its new message.
    base::DispatchQueue::main()->async([weak] {
        if (auto self = std::static_pointer_cast<KWMessageCell>(weak.lock())) self->applyStatus();
    });
}

// Each branch sets all four marks, because a reused cell may still show any of them from another
// message. A new status needs the same full set.
void KWMessageCell::applyStatus() {
    if (!model_) return;
    const uint64_t status = model_->sentStatus;
    auto stopSpinner = [this] {
        spinner_->setHidden(true);
        if (spinner_->isAnimating()) spinner_->stopAnimating();
    };
    if (status == kKWSentStatusSending) {
        failed_->setHidden(true);
        spinner_->setHidden(!showsSendingIndicator);
        // Started only when not already running, since applyStatus can run several times during
        // one send.
        if (showsSendingIndicator && !spinner_->isAnimating()) spinner_->startAnimating();
        sentView_->setHidden(true);
        readView_->setHidden(true);
    } else if (status == kKWSentStatusFailed) {
        failed_->setHidden(false);
        stopSpinner();
        sentView_->setHidden(true);
        readView_->setHidden(true);
    } else if (status == kKWSentStatusSent) {
        failed_->setHidden(true);
        stopSpinner();
        const bool receipts = KWIMClient::sharedKWIMClient()->getConversationMessageReceiptStatus(
            static_cast<uint32_t>(model_->conversationType));
        // Needs both conditions: receipts enabled for this conversation type and the cell's own
        // isDisplayReadStatus. Otherwise a sent message shows no mark.
        sentView_->setHidden(!(receipts && isDisplayReadStatus));
        readView_->setHidden(true);
    } else if (status == kKWSentStatusRead && isDisplayReadStatus) {
        failed_->setHidden(true);
        stopSpinner();
        sentView_->setHidden(true);
        readView_->setHidden(false);
    } else {
        // A status with no mark of its own shows none of the marks the cell showed before.
        failed_->setHidden(true);
        stopSpinner();
        sentView_->setHidden(true);
        readView_->setHidden(true);
    }
}

void KWMessageCell::messageCellUpdateSendingStatusEvent(const KWMessageCellNotificationModel& info) {
    // Every living cell hears every status notification; the id picks out the one showing this
    // message.
    if (!model_ || info.messageId != model_->messageId) return;
    const std::string& action = info.actionName;
    if (action == kConversationCellStatusSendBegin) {
        model_->sentStatus = kKWSentStatusSending;
    } else if (action == kConversationCellStatusSendFailed) {
        model_->sentStatus = kKWSentStatusFailed;
    } else if (action == kConversationCellStatusSendSuccess) {
        model_->sentStatus = kKWSentStatusSent;
    } else if (action == kConversationCellStatusSendProgress) {
        // Progress leaves sentStatus alone and skips the refresh below; derived cells draw it in
        // their override.
        imageMessageSendProgressing(info.progress);
        return;
    } else if (action == kConversationCellStatusSendHasRead) {
        // With receipts off for this conversation type, a read notice is dropped and the model
        // keeps its status.
        if (!KWIMClient::sharedKWIMClient()->getConversationMessageReceiptStatus(
                static_cast<uint32_t>(model_->conversationType)))
            return;
        model_->sentStatus = kKWSentStatusRead;
    } else {
        return;
    }
    updateStatusContentView(model_);
}

void KWMessageCell::userInfoDidLoad(std::shared_ptr<KWUserInfo> info) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, info] {
        auto self = std::static_pointer_cast<KWMessageCell>(weak.lock());
        // Compares the sender again on the main queue: a cell reused since the request may now
        // show someone else, and a late record must not replace that person's name and portrait.
        if (!self || !info || !self->model_ || info->userId != self->model_->senderUserId) return;
        self->model_->userInfo = info;
        self->showUserInfo(info);
    });
}

// Nothing changes on failure; the row keeps the empty name and cleared portrait address that
// setDataModel gave it.
void KWMessageCell::userInfoFailToLoad(std::shared_ptr<KWUserInfo>) {}

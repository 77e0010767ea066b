/*
 * Binds a conversation model to one list row in stages. setDataModel blanks the row, applies the
 * mute state and colours, then picks one of three drawing methods by the model's type. What the
 * loaders already know is drawn at once; the rest comes later through loader callbacks or client
 * answers, which call the same small show methods again. A cell may hold another row by then, so
 * loader and discussion answers are matched with the current model, by id or by pointer, before
 * they draw. The show methods depend on earlier steps: showPortrait falls back on the placeholder
 * already set, and showDigest reads the draft from model_.
 */
#include "messaging/kit/KWConversationCell.h"

#include <cmath>

#include "messaging/client/KWIMClient.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/client/publicservice/KWPublicServiceProfile.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

const gfx::Color kDraftRed = gfx::Color::fromRGB(204, 33, 33);
const gfx::Color kDigestGrey = gfx::Color::white(140.0 / 255);
constexpr const char* kBundle = "Kestwin.bundle";

// Rows whose target is a single user, so targetId can go straight to the user loader. A type that
// is neither here nor in the shared group gets nothing drawn by drawPlainRow.
bool isUserRow(uint32_t type) {
    return type == ConversationType::kPrivate || type == ConversationType::kCustomerService ||
           type == ConversationType::kSystem;
}
// A row whose latest message may come from any of several members.
bool isSharedRow(uint32_t type) { return type == ConversationType::kDiscussion || type == ConversationType::kGroup; }

std::shared_ptr<gfx::Image> kitImage(const char* name) { return KWKitUtility::imageNamed(name, kBundle); }

// The clear background lets the row's own colour show through, which differs between pinned and
// ordinary rows.
std::shared_ptr<ui::Label> makeLabel(const gfx::Font& font, const gfx::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(gfx::Color::clear());
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

}  // namespace

KWConversationCell::KWConversationCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    build();
}

KWConversationCell::~KWConversationCell() {
    // The loaders are handed the bare this pointer as observer, so both registrations must end
    // before the cell does.
    KWUserInfoLoader::sharedUserInfoLoader().removeObserver(this);
    KWGroupLoader::shareInstance().removeObserver(this);
}

void KWConversationCell::build() {
    // Read once per cell: a later change of the global size reaches only cells built after it.
    portraitSize_ = KWIM::sharedKWIM()->globalConversationPortraitSize();
    portraitBox_ = std::make_shared<ui::View>();
    portraitBox_->setBackgroundColor(gfx::Color::clear());
    portrait_ = std::make_shared<ui::RemoteImageView>(gfx::Rect{0, 0, portraitSize_.width, portraitSize_.height});
    // Lasts only when the global style is neither 0 nor 1; for those two,
    // setHeaderImagePortraitStyle below replaces it.
    portrait_->setCornerRadius(4.0);
    portrait_->setClipsToBounds(true);
    portrait_->setContentMode(ui::ContentMode::ScaleAspectFill);
    portrait_->setPlaceholderImage(kitImage("default_portrait"));
    portrait_->setImage(portrait_->placeholderImage());
    portrait_->setUserInteractionEnabled(true);
    // The recognisers live in the portrait, which lives in this cell.
    portrait_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        // model_ is read when the tap comes, not when the recogniser is made, so a reused cell
        // reports the row it shows now.
        if (auto d = delegate.lock()) d->didTapCellPortrait(model_);
    }));
    portrait_->addGestureRecognizer(
        std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& press) {
            // A long press passes through several states; forwarding only the first gives the
            // delegate one call per press.
            if (press.state() != ui::GestureRecognizer::State::Began) return;
            if (auto d = delegate.lock()) d->didLongPressCellPortrait(model_);
        }));
    // Has to follow the creation of portrait_, which the method uses without a null check.
    setHeaderImagePortraitStyle(KWIM::sharedKWIM()->globalConversationAvatarStyle.load());
    portraitBox_->addSubview(portrait_);

    title_ = makeLabel(gfx::Font::boldSystemFont(16), gfx::Color::white(37.0 / 255));
    digest_ = makeLabel(gfx::Font::systemFont(14), kDigestGrey);
    time_ = makeLabel(gfx::Font::systemFont(14), gfx::Color::lightGray());
    time_->setTextAlignment(gfx::TextAlignment::Right);
    muteIcon_ = std::make_shared<ui::ImageView>(kitImage("block_notification"));
    muteIcon_->setFrame({38, 3, 14, 14});
    muteIcon_->setBackgroundColor(gfx::Color::clear());
    status_ = makeLabel(gfx::Font::systemFont(14), kDigestGrey);
    status_->setFrame({0, 0, 38, 20});
    status_->setTextAlignment(gfx::TextAlignment::Right);
    statusBox_ = std::make_shared<ui::View>();
    statusBox_->addSubview(status_);
    statusBox_->addSubview(muteIcon_);
    for (const auto& v :
         {portraitBox_, std::static_pointer_cast<ui::View>(title_), std::static_pointer_cast<ui::View>(digest_),
          std::static_pointer_cast<ui::View>(time_), statusBox_})
        contentView()->addSubview(v);
}

void KWConversationCell::setHeaderImagePortraitStyle(long long style) {
    // An unknown style is still remembered and returned by portraitStyle(), while the corners stay
    // as they were.
    portraitStyle_ = style;
    if (style == 0)
        portrait_->setCornerRadius(KWIM::sharedKWIM()->portraitImageViewCornerRadius.load());
    else if (style == 1)
        portrait_->setCornerRadius(KWIM::sharedKWIM()->globalConversationPortraitSize().height / 2);
}

void KWConversationCell::layoutSubviews() {
    // The base class lays out first, because every frame below is measured from the content view's
    // bounds.
    ui::TableViewCell::layoutSubviews();
    const double w = contentView()->bounds().width(), h = contentView()->bounds().height();
    // Portrait 13 from the left and 10 from top and bottom; the title 8 right of it;
    // the time 120 wide, 5 right of the title and 9 from the right edge.
    portraitBox_->setFrame({13, 10, portraitSize_.width, std::max(0.0, h - 20)});
    // The badge hangs on the box's corner, wherever the box now is.
    if (badge_ && model_) badge_->setBadgeNumber(model_->unreadMessageCount);
    // In a row 320 wide with a portrait 46 wide, the time starts at 320 - 9 - 120 = 191 and the
    // text at 13 + 46 + 8 = 67, which leaves the title 191 - 5 - 67 = 119.
    const double timeX = w - 9 - 120;
    time_->setFrame({timeX, 11, 120, 30});
    const double textX = 13 + portraitSize_.width + 8;
    // The title takes its line, the digest the rest down to 10 above the bottom,
    // ending 58 from the right edge.
    const double titleHeight = std::ceil(title_->font().lineHeight());
    // Sizes stop at zero, so a row that is very narrow or has no size yet gets empty frames
    // instead of negative ones.
    title_->setFrame({textX, 11, std::max(0.0, timeX - 5 - textX), titleHeight});
    digest_->setFrame(
        {textX, 11 + titleHeight, std::max(0.0, w - 58 - textX), std::max(0.0, h - 10 - 11 - titleHeight)});
    // The status box has no height: its label and icon hang from its top edge, 30
    // above the bottom, in the digest's line.
    statusBox_->setFrame({w - 5 - 55, h - 30, 55, 0});
}

// Leaves the badge, mute icon and colours alone; setDataModel sets those again for each model that
// is not null.
void KWConversationCell::clearPreCellInfo() {
    title_->setText("");
    digest_->setText("");
    time_->setText("");
    status_->setText("");
    setPlaceholder("default_portrait");
}

// The image set here is also the one showPortrait falls back on, so a drawing method calls this
// before it looks for a portrait.
void KWConversationCell::setPlaceholder(const char* name) {
    portrait_->setPlaceholderImage(kitImage(name));
    // Through the address, so a portrait still loading for the last row never lands here.
    portrait_->setImageURL("");
}

void KWConversationCell::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    KWUserInfoLoader::sharedUserInfoLoader().removeObserver(this);
    KWGroupLoader::shareInstance().removeObserver(this);
    // Removing the observers does not recall work already queued. With no model, onMain skips the
    // cell, and a discussion answer no longer finds the model it was asked for.
    model_.reset();
    clearPreCellInfo();
    // Set directly, with the icon hidden by hand below, because setNotificationEnabled does not
    // touch the views while there is no model.
    enableNotification = true;
    muteIcon_->setHidden(true);
    if (badge_) badge_->setBadgeNumber(0);
}

void KWConversationCell::setNotificationEnabled(bool enabled) {
    enableNotification = enabled;
    // Without a model only the flag is kept; setDataModel passes it in again once there is a row
    // to show it on.
    if (!model_) return;
    muteIcon_->setHidden(enabled);
    // When muted, the label takes 0 to 38 and the icon 38 to 52. With the icon hidden, the label
    // moves 10 to the right, closer to the row's edge.
    status_->setFrame({enabled ? 10.0 : 0.0, 0, 38, 20});
}

// The old row is blanked before the new model is looked at, so a null model leaves no old text
// behind. model_ must be set before the drawing methods run, as they read it unchecked.
void KWConversationCell::setDataModel(std::shared_ptr<KWConversationModel> model) {
    clearPreCellInfo();
    model_ = std::move(model);
    if (!model_) return;
    setNotificationEnabled(enableNotification);
    contentView()->setBackgroundColor(model_->isTop ? topCellBackgroundColor : cellBackgroundColor);
    setBackgroundColor(contentView()->backgroundColor());
    // The colour is chosen here once per row, while showDigest chooses the text with the same
    // draft test. Change both together, or the marker and its red will part.
    digest_->setTextColor(model_->draft && !model_->draft->empty() ? kDraftRed : kDigestGrey);
    switch (model_->conversationModelType) {
        case KW_CONVERSATION_MODEL_TYPE_NORMAL:
            drawPlainRow();
            break;
        case KW_CONVERSATION_MODEL_TYPE_COLLECTION:
            drawCollectionRow();
            break;
        case KW_CONVERSATION_MODEL_TYPE_PUBLIC_SERVICE:
            drawPublicServiceRow();
            break;
        // Other model types keep the blanked texts and default portrait but still get their badge.
        default:
            break;
    }
    // Made with the first row and kept through reuse. It hangs on the box because the portrait
    // clips whatever leaves its bounds.
    if (!badge_) badge_ = ui::BadgeView::attachedTo(portraitBox_);
    badge_->setBadgeNumber(model_->unreadMessageCount);
    setNeedsLayout();
}

void KWConversationCell::drawPlainRow() {
    const auto type = model_->conversationType;
    if (isUserRow(type)) {
        setPlaceholder("default_portrait_msg");
        // The registration left from an earlier row is dropped before the look-up passes the cell
        // in again. A null result means the user is not known yet, and the answer comes through
        // userInfoDidLoad or userInfoFailToLoad.
        KWUserInfoLoader::sharedUserInfoLoader().removeObserver(this);
        if (auto user = KWUserInfoLoader::sharedUserInfoLoader().loadUserInfo(model_->targetId, this)) {
            showPortrait(user->portraitUri);
            showTitle(user->rawName());
        }
        showDigest();
        showTime();
        showSentStatus();
    } else if (type == ConversationType::kGroup) {
        setPlaceholder("default_group_portrait");
        KWGroupLoader::shareInstance().removeObserver(this);
        if (auto group = KWGroupLoader::shareInstance().loadGroupByGroupId(model_->targetId, this)) {
            showPortrait(group->portraitUri);
            showTitle(group->groupName);
        }
        // The sender is a second look-up, in the user loader, apart from the group's own name and
        // portrait.
        showSenderDigest(model_->senderUserId);
        showTime();
    } else if (type == ConversationType::kDiscussion) {
        setPlaceholder("default_discussion_portrait");
        // Title, digest and time of a discussion row all wait for this answer; until then only the
        // placeholder shows.
        requestDiscussion(false);
    }
}

void KWConversationCell::drawCollectionRow() {
    const auto type = model_->conversationType;
    struct Kind {
        uint32_t type;
        const char* placeholder;
        const char* title;
    };
    static const Kind kinds[] = {
        {ConversationType::kPrivate, "default_portrait", "conversation_private_collection_title"},
        {ConversationType::kSystem, "default_portrait", "conversation_systemMessage_collection_title"},
        {ConversationType::kCustomerService, "portrait_kefu", "conversation_customer_collection_title"},
        {ConversationType::kGroup, "default_collection_portrait", "conversation_group_collection_title"},
        {ConversationType::kDiscussion, "default_discussion_collection_portrait",
         "conversation_discussion_collection_title"},
    };
    // A type missing from the table keeps the default portrait and an empty title.
    for (const auto& kind : kinds) {
        if (kind.type != type) continue;
        setPlaceholder(kind.placeholder);
        showTitle(KWKitUtility::localized(kind.title));
    }
    // With a draft the digest is only the marker, so neither the group nor the discussion name is
    // looked up.
    const bool draft = model_->draft && !model_->draft->empty();
    if (type == ConversationType::kGroup && !draft) {
        // An unknown group gives the plain digest for now; groupDidLoad puts the name in front
        // later.
        auto group = KWGroupLoader::shareInstance().loadGroupByGroupId(model_->targetId, this);
        showDigest(group ? group->groupName : std::nullopt);
    } else if (type == ConversationType::kDiscussion && !draft) {
        // Shows the message at once, and the answer to the request then redraws it with the
        // discussion's name.
        showDigest();
        requestDiscussion(true);
    } else {
        showDigest();
    }
    showTime();
}

void KWConversationCell::drawPublicServiceRow() {
    KWIMClient::sharedKWIMClient()->getPublicServiceProfile(
        model_->targetId, model_->conversationType,
        [this](std::shared_ptr<KWPublicServiceProfile> profile) {
            if (!profile) return;
            showPortrait(profile->portraitUrl);
            showTitle(profile->name);
        },
        [](int) {});
    // Needs nothing from the profile, so it is drawn without waiting for it.
    showDigest();
    showTime();
}

// Asks the client for the discussion and finishes the row with the answer: a collection row gets
// the name in its digest, a plain row its title, digest and time. The cell must already be owned
// by a shared_ptr, or the weak pointer taken here is empty and the answer is dropped.
void KWConversationCell::requestDiscussion(bool collection) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto model = model_;
    auto later = [weak, model](std::function<void(KWConversationCell&)> work) {
        auto run = [weak, model, work] {
            auto cell = std::static_pointer_cast<KWConversationCell>(weak.lock());
            // A cell reused for another row meanwhile leaves the answer alone.
            if (cell && cell->model_ == model) work(*cell);
        };
        // Views are touched on the main thread only. An answer that comes there is drawn
        // immediately, any other is queued.
        if (base::RunLoop::main().isMainThread())
            run();
        else
            base::DispatchQueue::main()->async(run);
    };
    KWIMClient::sharedKWIMClient()->getDiscussion(
        model_->targetId,
        [later, model, collection](std::shared_ptr<KWDiscussion> discussion) {
            later([discussion, model, collection](KWConversationCell& cell) {
                if (collection)
                    cell.showDigest(discussion ? discussion->discussionName : std::nullopt);
                else
                    cell.setDiscussionData(discussion, model);
            });
        },
        [later, collection](int) {
            later([collection](KWConversationCell& cell) {
                // A failed look-up leaves a collection its own title and a digest without a name,
                // while a plain row gets a general title in place of the missing one.
                if (collection) return cell.showDigest();
                cell.showTitle(KWKitUtility::localized("DISCUSSION"));
            });
        });
}

void KWConversationCell::setDiscussionData(const std::shared_ptr<KWDiscussion>& discussion,
                                           const std::shared_ptr<KWConversationModel>& model) {
    // A null discussion leaves the title as it is, but the digest and time are still drawn.
    if (discussion) showTitle(discussion->discussionName);
    showSenderDigest(model ? model->senderUserId : std::nullopt);
    showTime();
}

// An absent title shows as empty text but goes into the model as absent, not as an empty string.
void KWConversationCell::showTitle(const std::optional<std::string>& title) {
    title_->setText(title.value_or(""));
    if (model_) model_->conversationTitle = title;
}

void KWConversationCell::showPortrait(const std::optional<std::string>& address) {
    if (address && !address->empty())
        portrait_->setImageURL(*address);
    else
        portrait_->setImage(portrait_->placeholderImage());
}

void KWConversationCell::showDigest(const std::optional<std::string>& name) {
    if (!model_) return;
    if (model_->draft && !model_->draft->empty()) {
        digest_->setText(KWKitUtility::localized("Draft"));
        return;
    }
    const auto digest = KWKitUtility::formatMessage(model_->lastestMessage);
    // With a name "A" and the message "hello" the text is "A:hello"; an empty name counts as none,
    // so no lone colon appears.
    digest_->setText(name && !name->empty() ? *name + ":" + digest : digest);
}

void KWConversationCell::showSenderDigest(const std::optional<std::string>& senderId) {
    std::optional<std::string> name;
    // A draft hides the name anyway, so the look-up is skipped. If the sender is not known yet,
    // the digest goes out without a name and userInfoDidLoad draws it again.
    if (senderId && !(model_ && model_->draft && !model_->draft->empty()))
        if (auto user = KWUserInfoLoader::sharedUserInfoLoader().loadUserInfo(senderId, this)) name = user->rawName();
    showDigest(name);
}

void KWConversationCell::showTime() {
    // The model's time is in milliseconds: 1700000000000 is passed on as 1700000000 seconds.
    time_->setText(model_ ? KWKitUtility::ConvertMessageTime(model_->sentTime / 1000) : "");
}

void KWConversationCell::showSentStatus() {
    auto client = KWIMClient::sharedKWIMClient();
    // Each early return leaves the label empty, as clearPreCellInfo made it for this row.
    if (!model_->lastestMessage || !client->getConversationMessageReceiptStatus(model_->conversationType)) return;
    const auto me = client->currentUserInfo();
    if (!me || !me->userId || model_->senderUserId != me->userId) return;
    status_->setText(
        KWKitUtility::localized(model_->sentStatus == kKWSentStatusRead ? "MessageHasRead" : "MessageHasSend"));
}

// Always queues, even from the main thread, so the row is drawn after the caller has returned.
// Only the presence of a model is checked, not which one, so each caller compares ids itself
// before drawing.
void KWConversationCell::onMain(std::function<void(KWConversationCell&)> work) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, work] {
        auto self = std::static_pointer_cast<KWConversationCell>(weak.lock());
        if (self && self->model_) work(*self);
    });
}

void KWConversationCell::userInfoDidLoad(std::shared_ptr<KWUserInfo> user) {
    onMain([user](KWConversationCell& self) {
        // In a shared row the user can only be the sender, so title and portrait, which belong to
        // the group or discussion, are left alone.
        if (isSharedRow(self.model_->conversationType)) {
            // The sender of a group or discussion row's latest message.
            if (user && user->userId == self.model_->senderUserId) self.showDigest(user->rawName());
        } else if (user && user->userId == self.model_->targetId) {
            self.showPortrait(user->portraitUri);
            self.showTitle(user->rawName());
            self.showDigest();
        } else {
            return;
        }
        self.showTime();
    });
}

void KWConversationCell::userInfoFailToLoad(std::shared_ptr<KWUserInfo> user) {
    onMain([user](KWConversationCell& self) {
        // Shared rows need nothing here: their digest was already drawn without the sender's name.
        if (isSharedRow(self.model_->conversationType) || !user || user->userId != self.model_->targetId) return;
        self.showPortrait(user->portraitUri);
        self.showTitle(user->rawName());
        self.showDigest();
        self.showTime();
    });
}

void KWConversationCell::groupDidLoad(std::shared_ptr<KWGroup> group) {
    onMain([group](KWConversationCell& self) {
        if (!group || group->groupId != self.model_->targetId) return;
        // A plain row is the group itself and is redrawn whole. A collection keeps its title, and
        // the group's name only goes in front of the digest.
        if (self.model_->conversationModelType != KW_CONVERSATION_MODEL_TYPE_COLLECTION) {
            self.showPortrait(group->portraitUri);
            self.showTitle(group->groupName);
            self.showSenderDigest(self.model_->senderUserId);
        } else {
            self.showDigest(group->groupName);
        }
        self.showTime();
    });
}

void KWConversationCell::groupFailToLoad(std::shared_ptr<KWGroup> group) {
    onMain([group](KWConversationCell& self) {
        if (!group || group->groupId != self.model_->targetId) return;
        // A collection row keeps its collection title and placeholder.
        if (self.model_->conversationModelType != KW_CONVERSATION_MODEL_TYPE_COLLECTION) {
            self.showPortrait(group->portraitUri);
            self.showTitle(group->groupName);
        }
        // Drawn without a name in both kinds of row, since the group could not be loaded.
        self.showDigest();
        self.showTime();
    });
}

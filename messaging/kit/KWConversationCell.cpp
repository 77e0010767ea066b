#include "messaging/kit/KWConversationCell.h"

#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DispatchQueue.h"
#include "platform/graphics/Image.h"

namespace {

const gfx::Color kDraftRed = gfx::Color::fromRGB(204, 33, 33);

bool isUserRow(uint32_t type) { return type == 1 || type == 5 || type == 6; }

}  // namespace

KWConversationCell::KWConversationCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    build();
}

KWConversationCell::~KWConversationCell() {
    KWUserInfoLoader::sharedUserInfoLoader().removeObserver(this);
    KWGroupLoader::shareInstance().removeObserver(this);
}

void KWConversationCell::build() {
    portrait_ = std::make_shared<ui::RemoteImageView>();
    portrait_->setPlaceholderImage(KWKitUtility::imageNamed("default_portrait", "Kestwin.bundle"));
    title_ = std::make_shared<ui::Label>();
    title_->setFont(gfx::Font::systemFont(17));
    digest_ = std::make_shared<ui::Label>();
    digest_->setFont(gfx::Font::systemFont(14));
    digest_->setTextColor(gfx::Color::fromRGB(153, 153, 153));
    statusBox_ = std::make_shared<ui::View>();
    time_ = std::make_shared<ui::Label>();
    time_->setFont(gfx::Font::systemFont(14));
    time_->setTextColor(gfx::Color::fromRGB(153, 153, 153));
    time_->setTextAlignment(gfx::TextAlignment::Right);
    muteIcon_ = std::make_shared<ui::ImageView>(KWKitUtility::imageNamed("block_notification", "Kestwin.bundle"));
    muteIcon_->setHidden(true);
    statusBox_->addSubview(time_);
    statusBox_->addSubview(muteIcon_);
    for (const auto& v : {std::static_pointer_cast<ui::View>(portrait_), std::static_pointer_cast<ui::View>(title_),
                          std::static_pointer_cast<ui::View>(digest_), statusBox_})
        contentView()->addSubview(v);
}

void KWConversationCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const auto size = KWIM::sharedKWIM()->globalConversationPortraitSize();
    const double w = contentView()->bounds().width();
    portrait_->setFrame({10, 10.5, size.width, size.height});
    // The badge hangs on the portrait's corner, wherever the portrait now is.
    if (badge_ && model_) badge_->setBadgeNumber(model_->unreadMessageCount);
    const double textX = 10 + size.width + 10;
    statusBox_->setFrame({w - 110, 10.5, 100, 20});
    // The mute icon sits at the right of the box and pushes the time to the left edge.
    muteIcon_->setFrame({38, 3, 14, 14});
    time_->setFrame({muteIcon_->isHidden() ? 10.0 : 0.0, 0, muteIcon_->isHidden() ? 90.0 : 36.0, 20});
    title_->setFrame({textX, 10.5, w - textX - 110, 22});
    digest_->setFrame({textX, 10.5 + size.height - 20, w - textX - 10, 20});
}

void KWConversationCell::setDataModel(std::shared_ptr<KWConversationModel> model) {
    model_ = std::move(model);
    title_->setText("");
    digest_->setText("");
    time_->setText("");
    digest_->setTextColor(gfx::Color::fromRGB(153, 153, 153));
    portrait_->setImage(portrait_->placeholderImage());
    if (!badge_) badge_ = ui::BadgeView::attachedTo(portrait_);
    if (!model_) return;
    badge_->setBadgeNumber(model_->unreadMessageCount);
    muteIcon_->setHidden(enableNotification);
    setBackgroundColor(model_->isTop ? topCellBackgroundColor : cellBackgroundColor);
    contentView()->setBackgroundColor(model_->isTop ? topCellBackgroundColor : cellBackgroundColor);
    if (model_->conversationModelType == KW_CONVERSATION_MODEL_TYPE_CUSTOMIZATION) return;

    const auto type = model_->conversationType;
    const bool collection = model_->conversationModelType == KW_CONVERSATION_MODEL_TYPE_COLLECTION;
    if (collection) {
        showTitle(KWKitUtility::localized(type == 3 ? "GROUP" : type == 2 ? "DISCUSSION" : "COLLECTION"));
    }
    if (isUserRow(type) && !collection) {
        KWUserInfoLoader::sharedUserInfoLoader().removeObserver(this);
        applyUser(KWUserInfoLoader::sharedUserInfoLoader().loadUserInfo(model_->targetId, this));
    } else if (type == 3 && !collection) {
        KWGroupLoader::shareInstance().removeObserver(this);
        applyGroup(KWGroupLoader::shareInstance().loadGroupByGroupId(model_->targetId, this));
    } else if (type == 2 && !collection) {
        showTitle(model_->conversationTitle && !model_->conversationTitle->empty()
                      ? model_->conversationTitle
                      : KWKitUtility::localized("DISCUSSION"));
        showDigest(std::nullopt);
    } else {
        showDigest(std::nullopt);
    }
    time_->setText(KWKitUtility::ConvertMessageTime(model_->sentTime / 1000));
    setNeedsLayout();
}

void KWConversationCell::showTitle(const std::optional<std::string>& title) {
    title_->setText(title.value_or(""));
    if (model_) model_->conversationTitle = title;
}

void KWConversationCell::showDigest(const std::optional<std::string>& name) {
    if (!model_) return;
    if (model_->draft && !model_->draft->empty()) {
        digest_->setText(KWKitUtility::localized("Draft"));
        digest_->setTextColor(kDraftRed);
        return;
    }
    const auto digest = KWKitUtility::formatMessage(model_->lastestMessage);
    digest_->setText(name && !name->empty() ? *name + ":" + digest : digest);
}

void KWConversationCell::applyUser(const std::shared_ptr<KWUserInfo>& user) {
    if (user) {
        if (user->portraitUri && !user->portraitUri->empty()) portrait_->setImageURL(*user->portraitUri);
        showTitle(user->rawName());
    }
    showDigest(std::nullopt);
    time_->setText(model_ ? KWKitUtility::ConvertMessageTime(model_->sentTime / 1000) : "");
}

void KWConversationCell::applyGroup(const std::shared_ptr<KWGroup>& group) {
    if (group) {
        if (group->portraitUri && !group->portraitUri->empty()) portrait_->setImageURL(*group->portraitUri);
        showTitle(group->groupName);
    }
    std::optional<std::string> sender;
    if (model_ && model_->senderUserId) {
        if (auto user = KWUserInfoLoader::sharedUserInfoLoader().loadUserInfo(model_->senderUserId, this))
            sender = user->rawName();
    }
    showDigest(sender);
}

void KWConversationCell::userInfoDidLoad(std::shared_ptr<KWUserInfo> user) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, user] {
        auto self = std::static_pointer_cast<KWConversationCell>(weak.lock());
        if (!self || !self->model_ || !user) return;
        const auto type = self->model_->conversationType;
        if (type == 3 && user->userId == self->model_->senderUserId) {
            self->showDigest(user->rawName());
        } else if (user->userId == self->model_->targetId && type != 2 && type != 3) {
            self->applyUser(user);
        }
    });
}

void KWConversationCell::userInfoFailToLoad(std::shared_ptr<KWUserInfo> user) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, user] {
        auto self = std::static_pointer_cast<KWConversationCell>(weak.lock());
        if (!self || !self->model_ || !user || user->userId != self->model_->targetId) return;
        self->showTitle(std::nullopt);
        self->showDigest(std::nullopt);
    });
}

void KWConversationCell::groupDidLoad(std::shared_ptr<KWGroup> group) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, group] {
        auto self = std::static_pointer_cast<KWConversationCell>(weak.lock());
        if (!self || !self->model_ || !group || group->groupId != self->model_->targetId) return;
        if (self->model_->conversationModelType != KW_CONVERSATION_MODEL_TYPE_COLLECTION) self->applyGroup(group);
    });
}

void KWConversationCell::groupFailToLoad(std::shared_ptr<KWGroup> group) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, group] {
        auto self = std::static_pointer_cast<KWConversationCell>(weak.lock());
        if (!self || !self->model_ || !group || group->groupId != self->model_->targetId) return;
        self->showDigest(std::nullopt);
    });
}

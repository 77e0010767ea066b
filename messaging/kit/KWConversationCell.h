// KWConversationCell: draws one row of the conversation list from its model: the
// portrait, the title, a one-line digest of the latest message (or the draft marker
// in red), the time, the unread badge on the portrait and a mute icon when the
// conversation's notifications are blocked. Names and portraits of users and groups
// come from the kit's loaders: at once when cached, else when the application
// answers, which completes the row on the main queue. The title shown is written
// back into the model. Created and reused by the list; main thread only.
#pragma once

#include <memory>

#include "messaging/kit/KWConversationModel.h"
#include "messaging/kit/KWGroupLoader.h"
#include "messaging/kit/KWUserInfoLoader.h"
#include "platform/graphics/Color.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableViewCell.h"

class KWConversationModel;

class KWConversationCellDelegate {
public:
    virtual ~KWConversationCellDelegate() = default;
    virtual void didTapCellPortrait(std::shared_ptr<KWConversationModel>) {}
    virtual void didLongPressCellPortrait(std::shared_ptr<KWConversationModel>) {}
};

class KWConversationCell : public ui::TableViewCell, public KWUserInfoLoaderObserver, public KWGroupLoaderObserver {
public:
    static constexpr const char* kReuseIdentifier = "kw.conversationList.cellReuseIndex";
    KWConversationCell();
    ~KWConversationCell() override;
    std::string className() const override { return "KWConversationCell"; }

    void setDataModel(std::shared_ptr<KWConversationModel> model);
    const std::shared_ptr<KWConversationModel>& model() const { return model_; }

    bool enableNotification = true;
    gfx::Color cellBackgroundColor = gfx::Color::white(1.0);
    gfx::Color topCellBackgroundColor = gfx::Color::fromRGB(242, 250, 255);
    std::weak_ptr<KWConversationCellDelegate> delegate;

    const std::shared_ptr<ui::RemoteImageView>& headerImageView() const { return portrait_; }
    const std::shared_ptr<ui::Label>& conversationTitle() const { return title_; }
    const std::shared_ptr<ui::Label>& messageContentLabel() const { return digest_; }
    const std::shared_ptr<ui::Label>& messageCreatedTimeLabel() const { return time_; }
    const std::shared_ptr<ui::BadgeView>& bubbleTipView() const { return badge_; }
    const std::shared_ptr<ui::ImageView>& conversationStatusImageView() const { return muteIcon_; }

    void layoutSubviews() override;

    // Loader answers; moved to the main queue.
    void userInfoDidLoad(std::shared_ptr<KWUserInfo> user) override;
    void userInfoFailToLoad(std::shared_ptr<KWUserInfo> user) override;
    void groupDidLoad(std::shared_ptr<KWGroup> group) override;
    void groupFailToLoad(std::shared_ptr<KWGroup> group) override;

private:
    void build();
    void showTitle(const std::optional<std::string>& title);
    void showDigest(const std::optional<std::string>& name);
    void applyUser(const std::shared_ptr<KWUserInfo>& user);
    void applyGroup(const std::shared_ptr<KWGroup>& group);

    std::shared_ptr<KWConversationModel> model_;
    std::shared_ptr<ui::RemoteImageView> portrait_;
    std::shared_ptr<ui::Label> title_, digest_, time_;
    std::shared_ptr<ui::View> statusBox_;
    std::shared_ptr<ui::ImageView> muteIcon_;
    std::shared_ptr<ui::BadgeView> badge_;
};

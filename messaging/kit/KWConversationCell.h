// KWConversationCell: draws one row of the conversation list from its model: the
// portrait of the peer, group, discussion, account or collection (a placeholder of
// its kind until a picture arrives), the title, a one-line digest of the latest
// message (a group or discussion row puts the sender's name in front, a draft shows
// the draft marker in red), the time, the unread badge on the portrait, a mute icon
// when the conversation's notifications are blocked and, where read receipts are on,
// whether the user's own latest message was sent or read. Names and portraits come
// from the kit's loaders and the client (discussions, accounts): at once when known,
// else when the answer arrives, which completes the row on the main queue. Every
// title shown is written back into the model. Taps and long presses on the portrait
// go to the delegate. Created and reused by the list; main thread only.
#pragma once

#include <memory>

#include "messaging/client/KWDiscussion.h"
#include "messaging/kit/KWConversationModel.h"
#include "messaging/kit/KWGroupLoader.h"
#include "messaging/kit/KWIM.h"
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
    // Completes a plain discussion row with the client's answer (null: none).
    void setDiscussionData(const std::shared_ptr<KWDiscussion>& discussion,
                           const std::shared_ptr<KWConversationModel>& model);
    // 0: square with the kit's corner radius; 1: circle; other values change nothing.
    void setHeaderImagePortraitStyle(long long style);
    long long portraitStyle() const { return portraitStyle_; }

    // Read by setDataModel; setNotificationEnabled also shows it at once.
    bool enableNotification = true;
    void setNotificationEnabled(bool enabled);
    // A cell handed out again shows nothing of its last row: no model, texts,
    // portrait or mute icon, and notifications on until its next row says otherwise.
    void prepareForReuse() override;
    gfx::Color cellBackgroundColor = gfx::Color::white(1.0);
    gfx::Color topCellBackgroundColor = gfx::Color::fromRGB(242, 250, 255);
    std::weak_ptr<KWConversationCellDelegate> delegate;

    const std::shared_ptr<ui::View>& headerImageViewBackgroundView() const { return portraitBox_; }
    const std::shared_ptr<ui::RemoteImageView>& headerImageView() const { return portrait_; }
    const std::shared_ptr<ui::Label>& conversationTitle() const { return title_; }
    const std::shared_ptr<ui::Label>& messageContentLabel() const { return digest_; }
    const std::shared_ptr<ui::Label>& messageCreatedTimeLabel() const { return time_; }
    const std::shared_ptr<ui::BadgeView>& bubbleTipView() const { return badge_; }
    const std::shared_ptr<ui::ImageView>& conversationStatusImageView() const { return muteIcon_; }
    const std::shared_ptr<ui::Label>& lastSendMessageStatusLabel() const { return status_; }
    const std::shared_ptr<ui::View>& rightContentView() const { return statusBox_; }

    void layoutSubviews() override;

    // Loader answers; moved to the main queue.
    void userInfoDidLoad(std::shared_ptr<KWUserInfo> user) override;
    void userInfoFailToLoad(std::shared_ptr<KWUserInfo> user) override;
    void groupDidLoad(std::shared_ptr<KWGroup> group) override;
    void groupFailToLoad(std::shared_ptr<KWGroup> group) override;

private:
    void build();
    void clearPreCellInfo();
    void showTitle(const std::optional<std::string>& title);
    void showPortrait(const std::optional<std::string>& address);
    void setPlaceholder(const char* name);
    // The digest: the draft marker when there is a draft, else the latest message,
    // after "name:" when a name is given.
    void showDigest(const std::optional<std::string>& name = std::nullopt);
    // The digest with the sender's name when the user loader knows it now.
    void showSenderDigest(const std::optional<std::string>& senderId);
    void showTime();
    void showSentStatus();
    void drawPlainRow();
    void drawCollectionRow();
    void drawPublicServiceRow();
    void requestDiscussion(bool collection);
    // Runs `work` with the cell on the main thread: now when already there, else queued.
    void onMain(std::function<void(KWConversationCell&)> work);

    std::shared_ptr<KWConversationModel> model_;
    KWPortraitSize portraitSize_;
    long long portraitStyle_ = 0;
    std::shared_ptr<ui::View> portraitBox_;
    std::shared_ptr<ui::RemoteImageView> portrait_;
    std::shared_ptr<ui::Label> title_, digest_, time_, status_;
    std::shared_ptr<ui::View> statusBox_;
    std::shared_ptr<ui::ImageView> muteIcon_;
    std::shared_ptr<ui::BadgeView> badge_;
};

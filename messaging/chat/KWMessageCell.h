// KWMessageCell: the row of a message from a person: the portrait, the sender's name
// for received messages, the content area beside the portrait that content cells fill
// and size, and for the user's own messages a 25 x 25 status area to the left of the
// content area (spinner while sending, the failed button that resends, the "sent" and
// "read" texts when read receipts are on). The status area follows every frame the
// content area is given. Sender records come from the kit's user loader.
//
// Made and reused by the chat screen's collection view; main thread only (loader
// answers from other threads are moved to the main queue).
#pragma once

#include <memory>

#include "messaging/chat/KWContentView.h"
#include "messaging/chat/KWMessageBaseCell.h"
#include "messaging/kit/KWUserInfoLoader.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

class KWMessageCell : public KWMessageBaseCell, public KWUserInfoLoaderObserver {
public:
    static constexpr double kDefaultContentWidth = 200;
    // The failed mark, found by scripts that resend.
    static constexpr int kFailedStatusTag = 1998;

    KWMessageCell();
    ~KWMessageCell() override;
    std::string className() const override { return "KWMessageCell"; }

    const std::shared_ptr<ui::RemoteImageView>& portraitImageView() const { return portrait_; }
    const std::shared_ptr<ui::Label>& nicknameLabel() const { return nickname_; }
    const std::shared_ptr<KWContentView>& messageContentView() const { return content_; }
    const std::shared_ptr<ui::View>& statusContentView() const { return status_; }
    const std::shared_ptr<ui::Button>& messageFailedStatusView() const { return failed_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& messageActivityIndicatorView() const { return spinner_; }
    const std::shared_ptr<ui::View>& messageHasReadStatusView() const { return readView_; }
    const std::shared_ptr<ui::View>& messageSendSuccessStatusView() const { return sentView_; }
    double messageContentViewWidth() const { return contentWidth_; }
    long long portraitStyle() const { return portraitStyle_; }
    void setPortraitStyle(long long style);
    bool isDisplayNickname() const { return displayNickname_; }

    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;
    void setCellAutoLayout();
    // Shows the marks of the model's send state, read on the main queue a moment later
    // (the screen sets isDisplayReadStatus right after configuring the cell).
    void updateStatusContentView(const std::shared_ptr<KWMessageModel>& model);
    void messageCellUpdateSendingStatusEvent(const KWMessageCellNotificationModel& info) override;
    virtual void imageMessageSendProgressing(long long) {}
    // Off for cells that show their own sending state (the picture's overlay).
    bool showsSendingIndicator = true;

    void userInfoDidLoad(std::shared_ptr<KWUserInfo> info) override;
    void userInfoFailToLoad(std::shared_ptr<KWUserInfo> info) override;

private:
    void showUserInfo(const std::shared_ptr<KWUserInfo>& info);
    // The account's own name and portrait for a message a public service sent (null
    // for other messages, or when no profile of the account is stored).
    static std::shared_ptr<KWUserInfo> publicServiceSender(const KWMessageModel& model);
    void applyStatus();

    std::shared_ptr<ui::RemoteImageView> portrait_;
    std::shared_ptr<ui::Label> nickname_;
    std::shared_ptr<KWContentView> content_;
    std::shared_ptr<ui::View> status_;
    std::shared_ptr<ui::Button> failed_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<ui::View> readView_, sentView_;
    double contentWidth_ = kDefaultContentWidth;
    long long portraitStyle_ = 0;
    bool displayNickname_ = false;
};

// KWImageMessageCell: the chat row of a picture: its thumbnail without a bubble (half
// size when wider than 121), with the upload overlay over it exactly while the
// message is being sent; meanwhile the thumbnail takes no touches. A picture that
// could be kept nowhere on the device says so along the thumbnail's foot. A tap asks the
// delegate to open the preview; a long press asks for the message menu.
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWImageMessageProgressView.h"
#include "messaging/chat/KWMessageCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class KWImageMessageCell : public KWMessageCell {
public:
    static constexpr double kHalvingWidth = 121;
    // The picture, found by scripts that open the preview.
    static constexpr int kPictureTag = 1153;

    KWImageMessageCell();
    std::string className() const override { return "KWImageMessageCell"; }

    const std::shared_ptr<ui::ImageView>& pictureView() const { return picture_; }
    const std::shared_ptr<KWImageMessageProgressView>& progressView() const { return progress_; }
    // "图片未能保存" along the thumbnail's foot, shown only for a picture kept nowhere.
    const std::shared_ptr<ui::Label>& notSavedLabel() const { return notSaved_; }
    static constexpr double kNotSavedHeight = 20;
    // The thumbnail's shown size: halved when wider than 121.
    static gfx::Size shownSize(gfx::Size thumbnail);

    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;
    virtual void setAutoLayout() {}
    void messageCellUpdateSendingStatusEvent(const KWMessageCellNotificationModel& info) override;
    void imageMessageSendProgressing(long long progress) override { progress_->updateProgress(progress); }
    void tapPicture(ui::GestureRecognizer& g);
    void longPressed(ui::GestureRecognizer& g);

private:
    // Overlay and touches by the model's status, on the main queue after the caller.
    void showOverlayByStatus();
    void applyOverlay(bool sending);

    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<KWImageMessageProgressView> progress_;
    std::shared_ptr<ui::Label> notSaved_;
};

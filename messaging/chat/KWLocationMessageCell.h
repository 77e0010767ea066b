// KWLocationMessageCell: a location message as its 180 x 103.5 map thumbnail with
// the place name on a dark strip across the bottom. A tap anywhere on the picture
// (the strip included) asks the delegate to show the location; a long press asks
// for the message menu, once, when it begins.
//
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWMessageCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class KWLocationMessageCell : public KWMessageCell {
public:
    static constexpr double kWidth = 180, kHeight = 103.5;
    // The picture, for scripts that open the location.
    static constexpr int kPictureTag = 1110;

    KWLocationMessageCell();
    std::string className() const override { return "KWLocationMessageCell"; }
    const std::shared_ptr<ui::ImageView>& pictureView() const { return picture_; }
    const std::shared_ptr<ui::Label>& locationNameLabel() const { return name_; }

    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;

private:
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::Label> name_;
};

/*
 * Shows a location message as a map thumbnail with the place's name on a strip along its lower
 * edge. The constructor builds the views with empty frames and wires touches to the cell's
 * delegate; setDataModel() then fills and sizes them for each message.
 */
#include "messaging/chat/KWLocationMessageCell.h"

#include "messaging/client/KWLocationMessage.h"
#include "messaging/kit/KWIM.h"
#include "platform/ui/GestureRecognizer.h"

KWLocationMessageCell::KWLocationMessageCell() {
    picture_ = std::make_shared<ui::ImageView>(gfx::Rect{});
    picture_->setTag(kPictureTag);
    picture_->setContentMode(ui::ContentMode::ScaleAspectFill);
    picture_->setClipsToBounds(true);
    picture_->setCornerRadius(2);
    name_ = std::make_shared<ui::Label>(gfx::Rect{});
    name_->setBackgroundColor(gfx::Color(0, 0, 0, 0.6));
    name_->setTextAlignment(gfx::TextAlignment::Center);
    name_->setTextColor(gfx::Color::white());
    name_->setFont(gfx::Font::systemFont(12));
    picture_->addSubview(name_);
    messageContentView()->addSubview(picture_);
    picture_->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        // A held press reports several states; acting only on Began calls the delegate once per
        // press.
        if (g.state() != ui::GestureRecognizer::State::Began) return;
        if (auto d = delegate(); d && model_) d->didLongTouchMessageCell(model_, *picture_);
    }));
    picture_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureRecognizer::State::Ended) return;
        if (auto d = delegate(); d && model_) d->didTapMessageCell(model_);
    }));
    picture_->setUserInteractionEnabled(true);
}

void KWLocationMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    // The base class goes first, because the frame and direction read below depend on the message
    // it has been given.
    KWMessageCell::setDataModel(model);
    auto location = model ? std::dynamic_pointer_cast<KWLocationMessage>(model->content) : nullptr;
    // Other content leaves this cell's own name, picture and frames untouched.
    if (!location) return;
    name_->setText(location->locationName.value_or(""));
    picture_->setImage(location->thumbnailImage);
    auto& content = *messageContentView();
    const gfx::Rect area = content.frame();
    double x = area.minX();
    if (messageDirection() != kKWMessageDirectionReceive)
        x = baseContentView()->bounds().width() - (KWIM::sharedKWIM()->globalMessagePortraitSize().width + 192 + 10);
    content.setFrame({x, area.minY(), kWidth, area.height()});
    picture_->setFrame({0, 0, kWidth, kHeight});
    // The strip is a child of the picture, so its frame is in the picture's coordinates and the
    // rounded corners clip it too.
    name_->setFrame({0, kHeight - 20, kWidth, 20});
}

/*
 * Shows a message with title, digest and picture on one card, laid out by hand each time a model
 * is set. The constructor builds the views and gestures once; setDataModel() then refills and
 * repositions them, so a reused cell takes everything from the new model. The title's measured
 * height is the base of the layout, and digest, picture and card bottom are all placed from it.
 */
#include "messaging/chat/KWRichContentMessageCell.h"

#include <algorithm>
#include <limits>

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/client/KWRichContentMessage.h"
#include "messaging/kit/KWKitUtility.h"

KWRichContentMessageCell::KWRichContentMessageCell() {
    card_ = std::make_shared<ui::ImageView>();
    // The tap is recognised on the whole content view, the long press further down only on the
    // card.
    contentView()->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer& g) { tapBubbleBackgroundViewEvent(g); }));
    contentView()->setUserInteractionEnabled(true);
    auto placeholder = KWKitUtility::imageNamed("kw_richcontentmsg_placeholder", "Kestwin.bundle");
    if (placeholder) placeholder = placeholder->stretchable({1, 1, 1, 1});
    picture_ = std::make_shared<ui::RemoteImageView>();
    picture_->setPlaceholderImage(placeholder);
    picture_->setFrame({0, 0, 60, 60});
    picture_->setCornerRadius(2);
    picture_->setClipsToBounds(true);
    picture_->setContentMode(ui::ContentMode::ScaleAspectFill);
    title_ = std::make_shared<KWAttributedLabel>();
    title_->setFont(gfx::Font::boldSystemFont(16));
    title_->setNumberOfLines(3);
    digest_ = std::make_shared<KWAttributedLabel>();
    digest_->setFont(gfx::Font::systemFont(12));
    digest_->setNumberOfLines(0);
    card_->setCornerRadius(4);
    card_->setClipsToBounds(true);
    card_->setUserInteractionEnabled(true);
    card_->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        // A long press passes through several states; acting on the first alone asks for the menu
        // once per press.
        if (g.state() != ui::GestureRecognizer::State::Began) return;
        if (auto d = delegate(); d && model_) d->didLongTouchMessageCell(model_, *card_);
    }));
    card_->setBackgroundColor(gfx::Color::white());
    card_->addSubview(title_);
    card_->addSubview(picture_);
    card_->addSubview(digest_);
    messageContentView()->addSubview(card_);
}

void KWRichContentMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    KWMessageCell::setDataModel(model);
    auto rich = model ? std::dynamic_pointer_cast<KWRichContentMessage>(model->content) : nullptr;
    // Without a model, or with content of another kind, all texts become empty, which wipes what a
    // reused cell showed before.
    const std::string title = rich ? rich->title.value_or("") : "";
    const std::string digest = rich ? rich->digest.value_or("") : "";
    title_->setText(title, false);
    digest_->setText(digest, false);
    const gfx::Rect area = messageContentView()->frame();
    const double cw = area.width();
    const double unlimited = std::numeric_limits<float>::max();
    // Measured in the regular font although drawn bold, as the row height is.
    const double t = title.empty() ? 0 : kwchat::measure(title, 16, {cw - 8, unlimited}).height;
    // 76 is the digest's left edge at 72 (4 + 60 for the picture + 8 gap) plus 4 points on the
    // right.
    gfx::Size d = digest.empty() ? gfx::Size{0, 0} : kwchat::measure(digest, 12, {cw - 76, unlimited});
    // Caps the digest at the picture's height, so the card's height depends on the title alone.
    d.height = std::min(d.height, 60.0);
    picture_->setImageURL(rich ? rich->imageURL.value_or("") : "");
    messageContentView()->setFrame({area.minX(), area.minY(), cw, t + 8 + d.height + 4});
    title_->setFrame({4, 4, cw - 8, t});
    digest_->setFrame({72, t + 8, d.width, d.height});
    picture_->setFrame({4, t + 8, 60, 60});
    // With a title 20 points high, the picture starts at 28 and the card is 28 + 60 + 10 = 98
    // high.
    card_->setFrame({0, 0, cw, picture_->frame().minY() + 60 + 10});
}

void KWRichContentMessageCell::tapBubbleBackgroundViewEvent(ui::GestureRecognizer& g) {
    if (g.state() != ui::GestureRecognizer::State::Ended || !model_) return;
    auto d = delegate();
    if (!d) return;
    auto rich = std::dynamic_pointer_cast<KWRichContentMessage>(model_->content);
    // A present link decides the matter: if the delegate declines it, the picture's address is not
    // tried, because the next line requires that there be no link, and the tap counts as one on
    // the cell.
    if (rich && rich->url && d->didTapUrlInMessageCell(*rich->url, model_)) return;
    if (rich && !rich->url && rich->imageURL && d->didTapUrlInMessageCell(*rich->imageURL, model_)) return;
    d->didTapMessageCell(model_);
}

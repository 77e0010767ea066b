/*
 * Builds the bubble of a chat row and passes its gestures to a weakly held delegate. create makes
 * the parts and recognizers, setFrame keeps background and text fitted to the bubble, and the
 * owning cell places the media parts itself. Both gestures hand over the label's text, so it must
 * be set even when the label is hidden.
 */
#include "homework/ChartContentView.h"

#include "platform/base/DispatchQueue.h"
#include "platform/ui/GestureRecognizer.h"

namespace homework {

std::shared_ptr<ChartContentView> ChartContentView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<ChartContentView>(frame);
    view->backImageView = std::make_shared<ui::ImageView>();
    view->backImageView->setUserInteractionEnabled(true);
    view->contentLabel = std::make_shared<ui::Label>();
    view->contentLabel->setNumberOfLines(0);
    view->contentLabel->setTextAlignment(gfx::TextAlignment::Left);
    view->contentLabel->setFont(gfx::Font::named("HelveticaNeue", 13));
    view->mediaImageView = std::make_shared<ui::ImageView>();
    view->mediaImageView->setContentMode(ui::ContentMode::ScaleToFill);
    view->mediaImageView->setTag(kMediaTag);
    view->indicatorView = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    view->audioDurationTimeLabel = std::make_shared<ui::Label>();
    view->audioDurationTimeLabel->setNumberOfLines(1);
    view->audioDurationTimeLabel->setTextAlignment(gfx::TextAlignment::Right);
    view->audioDurationTimeLabel->setFont(gfx::Font::systemFont(12));
    view->audioDurationTimeLabel->setBackgroundColor(gfx::Color::clear());
    view->audioDurationTimeLabel->setTextColor(gfx::Color(0.56, 0.56, 0.58));
    // The background goes in first so that the other parts are drawn over it.
    for (const auto& part :
         std::initializer_list<std::shared_ptr<ui::View>>{view->backImageView, view->contentLabel, view->mediaImageView,
                                                          view->indicatorView, view->audioDurationTimeLabel})
        view->addSubview(part);
    // The view owns its recognizers, so a strong pointer in their blocks would keep the view alive
    // for good.
    std::weak_ptr<ChartContentView> weak = view;
    view->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->longTap(g);
    }));
    view->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->tapPress();
    }));
    // Repeated now that the parts exist, so that they are laid out too.
    view->setFrame(frame);
    return view;
}

void ChartContentView::setFrame(const gfx::Rect& frame) {
    ui::View::setFrame(frame);
    // Until create has made the parts there is nothing to lay out.
    if (!backImageView) return;
    backImageView->setFrame(bounds());
    // The margin follows the sender, so chartMessage must be set before the frame.
    const double left = chartMessage.messageType == 0 ? 20 : chartMessage.messageType == 1 ? 10 : 5;
    contentLabel->setFrame({left, 0, frame.size.width - 20, frame.size.height});
}

void ChartContentView::longTap(ui::GestureRecognizer&) {
    if (auto d = delegate_.lock()) d->chartContentViewLongPress(*this, contentLabel->text());
}

void ChartContentView::tapPress() {
    // Touches are ignored for 0.3 seconds, which swallows the second half of a double tap and also
    // blocks long presses meanwhile.
    setUserInteractionEnabled(false);
    std::weak_ptr<ChartContentView> weak = std::static_pointer_cast<ChartContentView>(shared_from_this());
    base::DispatchQueue::main()->asyncAfter(0.3, [weak] {
        if (auto self = weak.lock()) self->setUserInteractionEnabled(true);
    });
    if (auto d = delegate_.lock()) d->chartContentViewTapPress(*this, contentLabel->text());
}

}  // namespace homework

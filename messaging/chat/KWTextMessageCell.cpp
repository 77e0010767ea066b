/*
 * Sizes a speech bubble to its text and places it on the left for received messages and on the
 * right for sent ones. Setting a model runs setAutoLayout(), which measures the text, derives
 * bubble and label frames from that one size, and then takes the finished text layout from the
 * model or computes and stores it there. Taps come in through the label's delegate, a small object
 * that forwards them to the cell's delegate together with the current model.
 */
#include "messaging/chat/KWTextMessageCell.h"

#include <algorithm>

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Text.h"

// The label's reports, turned into the cell's.
class KWTextMessageCell::LabelDelegate : public KWAttributedLabelDelegate {
public:
    // The cell owns this object through labelDelegate_, and the object refers back to the cell
    // without owning it.
    explicit LabelDelegate(KWTextMessageCell& cell) : cell_(cell) {}
    bool attributedLabelDidSelectLinkWithURL(KWAttributedLabel&, const std::string& url) override {
        auto d = cell_.delegate();
        // The plain tap is sent only when a delegate exists and has refused the link; with no
        // delegate nothing is reported.
        if (d && !d->didTapUrlInMessageCell(urlWithScheme(url), cell_.model())) d->didTapMessageCell(cell_.model());
        return true;
    }
    bool attributedLabelDidSelectLinkWithPhoneNumber(KWAttributedLabel&, const std::string& number) override {
        auto d = cell_.delegate();
        if (d && !d->didTapPhoneNumberInMessageCell("tel://" + number, cell_.model()))
            d->didTapMessageCell(cell_.model());
        return true;
    }
    bool attributedLabelDidTapLabel(KWAttributedLabel&, const std::string&) override {
        if (auto d = cell_.delegate()) d->didTapMessageCell(cell_.model());
        return true;
    }

private:
    KWTextMessageCell& cell_;
};

std::string KWTextMessageCell::urlWithScheme(const std::string& url) {
    // Addresses that already name a scheme (http, https, ftp) pass unchanged.
    if (url.find("://") != std::string::npos) return url;
    return "http://" + url;
}

KWTextMessageCell::KWTextMessageCell() {
    bubble_ = std::make_shared<ui::ImageView>();
    messageContentView()->addSubview(bubble_);
    label_ = std::make_shared<KWAttributedLabel>();
    const gfx::TextAttributes blue = [] {
        gfx::TextAttributes a;
        a.color = gfx::Color(0, 122 / 255.0, 1.0, 1.0);
        return a;
    }();
    const KWTextStyleTable styles{{static_cast<uint64_t>(base::TextCheckingType::Link), blue},
                                  {static_cast<uint64_t>(base::TextCheckingType::PhoneNumber), blue}};
    label_->setAttributeDictionary(styles);
    // The same table serves the highlighted state, so a link keeps its blue while pressed.
    label_->setHighlightedAttributeDictionary(styles);
    label_->setFont(gfx::Font::systemFont(16));
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    label_->setTextAlignment(gfx::TextAlignment::Left);
    label_->setTextColor(gfx::Color::black());
    labelDelegate_ = std::make_shared<LabelDelegate>(*this);
    label_->setDelegate(labelDelegate_);
    // The label lies inside the bubble, so its frame is in the bubble's coordinates and moves with
    // it.
    bubble_->addSubview(label_);
    bubble_->setUserInteractionEnabled(true);
    bubble_->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureRecognizer::State::Began) return;
        if (auto d = delegate(); d && model_) d->didLongTouchMessageCell(model_, *bubble_);
    }));
    label_->setUserInteractionEnabled(true);
}

void KWTextMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    // The base call stores the model that setAutoLayout() reads from model_, so it must come
    // first.
    KWMessageCell::setDataModel(model);
    setAutoLayout();
}

void KWTextMessageCell::setAutoLayout() {
    std::string text;
    if (auto t = model_ ? std::dynamic_pointer_cast<KWTextMessage>(model_->content) : nullptr) {
        text = t->content.value_or("");
        label_->setText(text);
    }
    const double wb = baseContentView()->bounds().width();
    const double pw = KWIM::sharedKWIM()->globalMessagePortraitSize().width;
    // For a row of 320 and portraits of 46 the limit is 320 - 66 * 2 - 40 = 148.
    const double limit = textWidthLimit(wb, pw);
    const gfx::Size measured = kwchat::measure(text, 16, {limit, 8000});
    // Rounding up can pass a fractional limit: 147.3 becomes 148 and is brought back to a limit of
    // 147.5.
    const double w = std::min(kwchat::ceilf32(measured.width), limit);
    const double h = kwchat::ceilf32(measured.height);
    // The 40 points beside the text are 5 spare in the label plus 15 and 20 at its sides. A text
    // 100 wide gives 140; one 5 wide would give 45 and gets the minimum of 50.
    const double bubbleWidth = std::max(w + 5 + 15 + 20, 50.0);
    const double bubbleHeight = std::max(h + 5 + 5 + 5, 35.0);
    gfx::Rect area = messageContentView()->frame();
    area.size.width = bubbleWidth;
    const bool received = messageDirection() == kKWMessageDirectionReceive;
    // Sent bubbles are placed from the right edge: in a row of 320 with a portrait of 46, a
    // 140-point bubble starts at 320 - 208 = 112. A received one keeps its x.
    if (!received) area.origin.x = wb - (bubbleWidth + 12 + pw + 10);
    messageContentView()->setFrame(area);
    // A reference to the member, so the image made below stays for later layouts. If loading fails
    // it remains empty and the next layout tries again.
    std::shared_ptr<gfx::Image>& bubbleImage = received ? fromBubble_ : toBubble_;
    if (!bubbleImage) {
        if (auto image =
                KWKitUtility::imageNamed(received ? "chat_from_bg_normal" : "chat_to_bg_normal", "Kestwin.bundle")) {
            const double iw = image->size().width, ih = image->size().height;
            // The insets add up to the whole image, so only the line at 80% of its height and
            // width stretches; the sent bubble mirrors this at 20% of the width.
            bubbleImage = received ? image->stretchable({0.8 * ih, 0.8 * iw, 0.2 * ih, 0.2 * iw})
                                   : image->stretchable({0.8 * ih, 0.2 * iw, 0.2 * ih, 0.8 * iw});
        }
    }
    bubble_->setImage(bubbleImage);
    bubble_->setFrame({received ? -8.0 : 8.0, 0, bubbleWidth, bubbleHeight});
    // The wider side margin, 20 against 15, is on the left for received and on the right for sent
    // messages, and both add up to the bubble's width.
    label_->setFrame({received ? 20.0 : 15.0, 5, w + 5, h + 5});
    if (!model_ || text.empty()) return;
    const gfx::Size box = label_->bounds().size;
    // A kept layout fits only the same text in the same box; a change of either, such as a new row
    // width that alters the wrapping, computes it again.
    if (model_->textLayout && model_->textLayoutBox == box && model_->textLayoutText == text) {
        label_->adoptLayout(model_->textLayout, box);
    } else {
        label_->layoutFor(label_->bounds());
        model_->textLayout = label_->keptLayout();
        model_->textLayoutText = text;
        model_->textLayoutBox = box;
    }
}

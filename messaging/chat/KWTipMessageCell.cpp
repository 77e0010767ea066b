/*
 * Shows a notice as a centred grey label sized to its text. Setting a model formats the
 * notification into the label first, because placeNotice() then measures the text the label holds.
 */
#include "messaging/chat/KWTipMessageCell.h"

#include <limits>

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/chat/KWTextMessageCell.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/kit/KWKitUtility.h"

class KWTipMessageCell::LabelDelegate : public KWAttributedLabelDelegate {
public:
    explicit LabelDelegate(KWTipMessageCell& cell) : cell_(cell) {}
    bool attributedLabelDidSelectLinkWithURL(KWAttributedLabel&, const std::string& url) override {
        // The delegate's answer is not used: a declined link or number does not become a tap on
        // the cell.
        if (auto d = cell_.delegate()) d->didTapUrlInMessageCell(KWTextMessageCell::urlWithScheme(url), cell_.model());
        return true;
    }
    bool attributedLabelDidSelectLinkWithPhoneNumber(KWAttributedLabel&, const std::string& number) override {
        if (auto d = cell_.delegate()) d->didTapPhoneNumberInMessageCell("tel://" + number, cell_.model());
        return true;
    }
    bool attributedLabelDidTapLabel(KWAttributedLabel&, const std::string&) override {
        if (auto d = cell_.delegate()) d->didTapMessageCell(cell_.model());
        return true;
    }

private:
    KWTipMessageCell& cell_;
};

void KWTipMessageCell::placeNotice(KWTipLabel& label, double maxWidth, double a, double b, double areaWidth) {
    const gfx::Size m = kwchat::measure(label.text(), 12.5, {maxWidth, std::numeric_limits<float>::max()});
    // A text of 80.2 x 14.3 with 10 and 6 added gives a label of 91 x 21, which in an area of 320
    // starts at x 114.5.
    const double w = kwchat::ceilf32(m.width) + a, h = kwchat::ceilf32(m.height) + b;
    label.setFrame({(areaWidth - w) / 2, 10, w, h});
}

KWTipMessageCell::KWTipMessageCell() {
    label_ = KWTipLabel::greyTipLabel();
    // Replaces the default margins of 5, since the padding added by placeNotice() already gives
    // the text its room.
    label_->setMarginInsets({0.5, 0.5, 0.5, 0.5});
    labelDelegate_ = std::make_shared<LabelDelegate>(*this);
    label_->setDelegate(labelDelegate_);
    label_->setUserInteractionEnabled(true);
    baseContentView()->addSubview(label_);
}

void KWTipMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    KWMessageBaseCell::setDataModel(model);
    const auto* content = model ? model->content.get() : nullptr;
    if (isExactly<KWInformationNotificationMessage>(content) || isExactly<KWDiscussionNotificationMessage>(content))
        label_->setText(KWKitUtility::formatMessage(model->content));
    const double wb = baseContentView()->bounds().width();
    // In a row of 320 the text wraps at 260, so the label is at most 270 wide and keeps 25 points
    // free on each side.
    placeNotice(*label_, wb - 60, 10, 6, wb);
}

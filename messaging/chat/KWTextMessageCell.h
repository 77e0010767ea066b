// KWTextMessageCell: a text message in a speech bubble sized to the text, with links
// and phone numbers tappable. Taps are routed by the label alone (one recogniser): a
// link goes to the delegate as an address with a scheme, a number as "tel://" and the
// number, anything else as a tap on the cell; a link or number the delegate does not
// take is reported as a tap on the cell. A long press on the bubble asks for the
// message menu.
//
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWAttributedLabel.h"
#include "messaging/chat/KWMessageCell.h"
#include "platform/ui/ImageView.h"

class KWTextMessageCell : public KWMessageCell {
public:
    // Width limit of the text for a row of width `rowWidth` and portraits `portraitWidth` wide.
    static double textWidthLimit(double rowWidth, double portraitWidth) {
        return rowWidth - (portraitWidth + 10 + 10) * 2 - 5 - 35;
    }
    // The address a link tap reports: one without a scheme gets "http://".
    static std::string urlWithScheme(const std::string& url);

    KWTextMessageCell();
    std::string className() const override { return "KWTextMessageCell"; }

    const std::shared_ptr<KWAttributedLabel>& textLabel() const { return label_; }
    const std::shared_ptr<ui::ImageView>& bubbleBackgroundView() const { return bubble_; }

    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;
    void setAutoLayout();

private:
    class LabelDelegate;
    std::shared_ptr<KWAttributedLabel> label_;
    std::shared_ptr<ui::ImageView> bubble_;
    // The two bubbles, stretched once per cell: the kit shares an image only while
    // someone holds it, and a reused cell shows one or the other again and again.
    std::shared_ptr<gfx::Image> fromBubble_, toBubble_;
    std::shared_ptr<LabelDelegate> labelDelegate_;
};

// KWRichContentMessageCell: a rich-content message as a white card: the title across
// the top, the 60 x 60 picture on the left and the digest beside it. A tap hands the
// article's link (an empty one counts), else the picture's address, to the delegate,
// else reports a tap on the cell; a long press asks for the message menu.
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWAttributedLabel.h"
#include "messaging/chat/KWMessageCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RemoteImageView.h"

class KWRichContentMessageCell : public KWMessageCell {
public:
    KWRichContentMessageCell();
    std::string className() const override { return "KWRichContentMessageCell"; }
    const std::shared_ptr<ui::ImageView>& bubbleBackgroundView() const { return card_; }
    const std::shared_ptr<ui::RemoteImageView>& richContentImageView() const { return picture_; }
    const std::shared_ptr<KWAttributedLabel>& titleLabel() const { return title_; }
    const std::shared_ptr<KWAttributedLabel>& digestLabel() const { return digest_; }

    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;
    void tapBubbleBackgroundViewEvent(ui::GestureRecognizer& g);

private:
    std::shared_ptr<ui::ImageView> card_;
    std::shared_ptr<ui::RemoteImageView> picture_;
    std::shared_ptr<KWAttributedLabel> title_, digest_;
};

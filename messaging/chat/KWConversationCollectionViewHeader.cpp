#include "messaging/chat/KWConversationCollectionViewHeader.h"

KWConversationCollectionViewHeader::KWConversationCollectionViewHeader(const gfx::Rect& frame) : ui::View(frame) {
    indicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    indicator_->setFrame({0, 0, 20, 20});
    indicator_->setCenter({frame.width() / 2, frame.height() / 2});
    addSubview(indicator_);
}

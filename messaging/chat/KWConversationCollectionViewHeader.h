// KWConversationCollectionViewHeader: the spinner above the first message of the chat
// list, turning while older history is pulled in. Owned by the chat screen's list;
// main thread only.
#pragma once

#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/View.h"

class KWConversationCollectionViewHeader : public ui::View {
public:
    explicit KWConversationCollectionViewHeader(const gfx::Rect& frame);
    std::string className() const override { return "KWConversationCollectionViewHeader"; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return indicator_; }
    void startAnimating() {
        if (!indicator_->isAnimating()) indicator_->startAnimating();
    }
    void stopAnimating() {
        if (indicator_->isAnimating()) indicator_->stopAnimating();
    }

private:
    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
};

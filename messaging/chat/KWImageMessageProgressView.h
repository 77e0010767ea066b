// KWImageMessageProgressView: the translucent black overlay of a picture in transfer:
// a white spinner above the middle and the percentage below it ("0%" at first). The
// image cell lays it over a picture being sent, the preview over a picture being
// downloaded. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class KWImageMessageProgressView : public ui::View {
public:
    static constexpr float kAlpha = 0.7f;

    explicit KWImageMessageProgressView(const gfx::Rect& frame);
    std::string className() const override { return "KWImageMessageProgressView"; }

    const std::shared_ptr<ui::Label>& label() const { return label_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return indicator_; }

    void updateProgress(long progress);
    void startAnimating();
    void stopAnimating();
    void setFrame(const gfx::Rect& frame) override;

private:
    void centre();

    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
};

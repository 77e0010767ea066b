// KWNetworkIndicatorView: the bar the conversation list shows above its first row
// while the messaging connection is down: a warning picture and one line of text
// that is cut at the right margin, never wrapped. Its owner gives it its frame and
// colour. Owned by the list; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class KWNetworkIndicatorView : public ui::View {
public:
    explicit KWNetworkIndicatorView(const std::string& text);
    std::string className() const override { return "KWNetworkIndicatorView"; }

    const std::shared_ptr<ui::ImageView>& networkUnreachableImageView() const { return image_; }
    const std::shared_ptr<ui::Label>& networkUnreachableDescriptionLabel() const { return label_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> image_;
    std::shared_ptr<ui::Label> label_;
};

// KWTipLabel: the kit's notice label: an attributed label that keeps inner margins
// between its edge and its text. greyTipLabel() is the grey pill of time separators
// and chat notices. Main thread only.
#pragma once

#include <memory>

#include "messaging/chat/KWAttributedLabel.h"

class KWTipLabel : public KWAttributedLabel {
public:
    static std::shared_ptr<KWTipLabel> greyTipLabel();
    std::string className() const override { return "KWTipLabel"; }

    const gfx::EdgeInsets& marginInsets() const { return margins_; }
    void setMarginInsets(const gfx::EdgeInsets& margins);

    // The text goes inside the margins.
    gfx::Rect textRectForBounds(const gfx::Rect& bounds, int numberOfLines) const override;
    gfx::Size intrinsicContentSize() const override;

private:
    gfx::EdgeInsets margins_;
};

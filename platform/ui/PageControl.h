// PageControl: a row of dots, one per page, the current one highlighted. A tap on
// the left or right half moves one page and sends value-changed. Each dot is a
// subview (in page order), so an application can restyle them.
// Main thread only.
#pragma once

#include "platform/ui/Control.h"

namespace ui {

class PageControl : public Control {
public:
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;

    PageControl();
    explicit PageControl(const gfx::Rect& frame);
    std::string className() const override { return "PageControl"; }

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    // Clamped to the pages; sends no event.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSingle_; }
    void setHidesForSinglePage(bool on);
    const gfx::Color& pageIndicatorTintColor() const { return dotTint_; }
    void setPageIndicatorTintColor(const gfx::Color& c);
    const gfx::Color& currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(const gfx::Color& c);

    gfx::Size sizeForNumberOfPages(int pages) const;
    gfx::Size sizeThatFits(gfx::Size) const override { return sizeForNumberOfPages(pages_); }
    void layoutSubviews() override;

protected:
    void endTracking(const Touch* touch) override;

private:
    void rebuildDots();
    void updateDots();
    void updateVisibility();
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSingle_ = false;
    bool hiddenBySinglePage_ = false;
    gfx::Color dotTint_ = gfx::Color::white(1, 0.3);
    gfx::Color currentTint_ = gfx::Color::white();
};

}  // namespace ui

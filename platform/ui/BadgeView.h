// BadgeView: the kit's unread badge: a red pill with a white count that hangs on
// the top-right corner of the view it is attached to. 1 to 99 show the number, 100
// or more show "···", 0 or less hide the badge. Owned by the view it hangs on;
// main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class BadgeView : public View {
public:
    static constexpr double kHeight = 18;

    BadgeView();
    std::string className() const override { return "BadgeView"; }
    std::string visibleText() const override { return text_; }

    // Makes a badge as a subview of `host`, centred on its top-right corner.
    static std::shared_ptr<BadgeView> attachedTo(const std::shared_ptr<View>& host);

    void setBadgeNumber(long long count);
    const std::string& text() const { return text_; }

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    void place();
    std::string text_;
};

}  // namespace ui

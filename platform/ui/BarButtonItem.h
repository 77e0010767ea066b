// BarButtonItem: one item of a navigation bar or toolbar: a title, an image, a
// custom view, or a flexible/fixed space, with an action. The bar that shows it
// makes the button; the item only describes it. Shared by the navigation item and
// the bar (shared_ptr). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"

namespace gfx {
class Image;
}

namespace ui {

class View;

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem { None, FlexibleSpace, FixedSpace, Done, Cancel, Edit, Save, Add };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style, Action action = {});
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<gfx::Image> image, BarButtonItemStyle style,
                                                    Action action = {});
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t) {
        title_ = std::move(t);
        changed();
    }
    const std::shared_ptr<gfx::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<gfx::Image> i) {
        image_ = std::move(i);
        changed();
    }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) {
        style_ = s;
        changed();
    }
    BarButtonSystemItem systemItem() const { return systemItem_; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) {
        customView_ = std::move(v);
        changed();
    }
    // Width of a fixed space (0 = default).
    double width() const { return width_; }
    void setWidth(double w) {
        width_ = w;
        changed();
    }
    const std::optional<gfx::Color>& tintColor() const { return tintColor_; }
    void setTintColor(gfx::Color c) {
        tintColor_ = c;
        changed();
    }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) {
        enabled_ = e;
        changed();
    }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    const Action& action() const { return action_; }
    void setAction(Action a) { action_ = std::move(a); }
    // What a tap on the item's button does.
    void trigger() {
        if (enabled_ && action_) action_(*this);
    }

    // The bar showing the item rebuilds its buttons when the item changes.
    void setChangeHandler(std::function<void()> h) { onChange_ = std::move(h); }

private:
    void changed() {
        if (onChange_) onChange_();
    }
    std::string title_;
    std::shared_ptr<gfx::Image> image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    BarButtonSystemItem systemItem_ = BarButtonSystemItem::None;
    std::shared_ptr<View> customView_;
    double width_ = 0;
    std::optional<gfx::Color> tintColor_;
    bool enabled_ = true;
    int tag_ = 0;
    Action action_;
    std::function<void()> onChange_;
};

}  // namespace ui

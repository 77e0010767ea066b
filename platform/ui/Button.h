// Button: a control with a title, an image and a background image per state
// (normal, highlighted, selected, disabled, and combinations), title colours per
// state, edge insets for content, image and title, and touch targets. The title and
// image live in a Label and an ImageView that the button lays out; other subviews
// an application adds (labels, image views) stay where they are put and do not take
// the button's touches.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    Button(ButtonType type, const gfx::Rect& frame);
    static std::shared_ptr<Button> withType(ButtonType type);
    std::string className() const override { return "Button"; }
    std::string visibleText() const override { return currentTitle().value_or(""); }
    // The title is read where its label draws it.
    std::vector<ReadText> readTexts() const override { return {}; }

    ButtonType buttonType() const { return type_; }

    // Per-state values. A state with no value of its own shows the selected value
    // (for selected combinations), else the normal one.
    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<gfx::Color> color, unsigned state = ControlStateNormal);
    gfx::Color titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<gfx::Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<gfx::Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<gfx::Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<gfx::Image> backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    gfx::Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<gfx::Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<gfx::Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The title's label (font, alignment, lines) and the image's view.
    Label& titleLabel();
    ImageView& imageView();

    gfx::EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(gfx::EdgeInsets e);
    gfx::EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(gfx::EdgeInsets e);
    gfx::EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(gfx::EdgeInsets e);
    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool on) { adjustsImageWhenHighlighted_ = on; }
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool on) { adjustsImageWhenDisabled_ = on; }

    // Where the image and title go within the bounds.
    gfx::Rect imageRect() const;
    gfx::Rect titleRect() const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override { return sizeThatFits({0, 0}); }
    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

protected:
    void stateDidChange() override;

private:
    template <typename T>
    const T* lookup(const std::map<unsigned, T>& m, unsigned state) const;
    void refresh();
    void computeRects(gfx::Rect* image, gfx::Rect* title) const;

    ButtonType type_;
    std::map<unsigned, std::optional<std::string>> titles_;
    std::map<unsigned, gfx::Color> titleColors_;
    std::map<unsigned, std::shared_ptr<gfx::Image>> images_;
    std::map<unsigned, std::shared_ptr<gfx::Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    gfx::EdgeInsets contentInsets_, imageInsets_, titleInsets_;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
};

}  // namespace ui

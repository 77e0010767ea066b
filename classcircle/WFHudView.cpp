/*
 * Shows a message briefly on top of a window and removes it again. showMsg picks the window, adds
 * the toast to it and then calls showAlert, which centres the box and plays opacity and scale as
 * one group. After showMsg returns, the window's hold on its subview keeps the toast alive if the
 * caller drops the result; the group's stop callback ends that.
 */
#include "classcircle/WFHudView.h"

#include <cmath>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/Animation.h"

namespace classcircle {

namespace {
// Measuring and drawing share this font, so the label's frame matches its text.
const gfx::Font& msgFont() {
    static const gfx::Font font = gfx::Font::systemFont(14);
    return font;
}
}  // namespace

ui::Window* WFHudView::getWindow() {
    if (ui::Window* key = ui::Window::keyWindow()) return key;
    auto all = ui::Window::windows();
    return all.empty() ? nullptr : all.front();
}

// Searches from the end of the window list. The height test is strict: a window exactly 50 tall is
// passed over.
ui::Window* WFHudView::getUnhiddenFrontWindowOfApplication() {
    auto all = ui::Window::windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!(*it)->isHidden() && (*it)->frame().size.height > 50) return *it;
    return nullptr;
}

std::shared_ptr<WFHudView> WFHudView::showMsg(const std::string& msg, ui::View* view) {
    // The view only selects the way a window is found; the toast is never added to the view
    // itself.
    ui::Window* window = view ? getWindow() : getUnhiddenFrontWindowOfApplication();
    if (!window) return nullptr;
    auto toast = std::make_shared<WFHudView>(msg);
    window->addSubview(toast);
    toast->showAlert();
    return toast;
}

gfx::Size WFHudView::getSizeFromString(const std::string& text) {
    return gfx::TextLayout::boundingSize(text, msgFont(), {160, 2000});
}

WFHudView::WFHudView(std::string msg) : ui::View(gfx::Rect{{0, 0}, {160, 50}}), msg_(std::move(msg)) {
    gfx::Size size = getSizeFromString(msg_);
    labelText_ = std::make_shared<ui::Label>();
    labelText_->setText(msg_);
    labelText_->setNumberOfLines(0);
    labelText_->setFont(msgFont());
    labelText_->setTextColor(gfx::Color::white());
    labelText_->setTextAlignment(gfx::TextAlignment::Center);
    labelText_->setBackgroundColor(gfx::Color::clear());
    // Centres the text across the box: a width of 100 gives x = 30. Text up to 32 tall starts at
    // 18, taller text at 8 to gain room.
    labelText_->setFrame({{(160 - size.width) / 2, size.height > 32 ? 8.0 : 18.0}, size});
    addSubview(labelText_);
    setCornerRadius(10);
    setUserInteractionEnabled(false);
}

void WFHudView::showAlert() {
    setBackgroundColor(gfx::Color::black().withAlpha(0.8));
    // The view's own alpha stays 0, so the toast is seen only through the opacity animation.
    setAlpha(0);
    if (ui::Window* window = getWindow()) {
        gfx::Rect b = window->bounds();
        setCenter({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    }
    using ui::LayerAnimation;
    using ui::TimingFunction;
    // One function for each of the three intervals between four keyframes.
    const std::vector<TimingFunction> timing{TimingFunction::EaseIn, TimingFunction::Linear, TimingFunction::EaseOut};
    // Key times are fractions of 1.2 s: full strength is reached at about 0.1 s and held until
    // about 1.1 s.
    auto opacity = LayerAnimation::keyframe("opacity", {0.2, 0.92, 0.92, 0.1}, {0, 0.08, 0.92, 1});
    opacity->fillMode = ui::FillMode::Both;
    auto scale = LayerAnimation::keyframe("transform.scale", {kAnimationTopScale, 1, 1, kAnimationTopScale},
                                          {0, 0.085, 0.92, 1});
    scale->fillMode = ui::FillMode::Forwards;
    for (auto& a : {opacity, scale}) {
        a->duration = kTotalDuration;
        a->cumulative = true;
        a->removedOnCompletion = false;
        a->timingFunctions = timing;
    }
    auto group = LayerAnimation::group({opacity, scale});
    group->duration = kTotalDuration;
    // A finished toast is invisible and takes no touch; it leaves its window rather
    // than piling up there with every copy.
    std::weak_ptr<View> weak = weak_from_this();
    // The weak pointer keeps the animation from owning the toast that runs it. It is only valid
    // for a toast held by a shared_ptr, as showMsg makes it.
    group->didStop = [weak](LayerAnimation&, bool) {
        if (auto self = weak.lock()) self->removeFromSuperview();
    };
    addAnimation(group, "group");
}

}  // namespace classcircle

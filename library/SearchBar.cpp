/*
 * Builds the search bar's views and lays them over a navigation controller's view until a session
 * ends. make() works out the sizes from the page's width, the screen's width and the status bar's
 * height, and returns views with no delegate or target, which the page must add. showOver()
 * attaches the bar and gives the session a closure that undoes it.
 */
#include "library/SearchBar.h"

#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace library {

double padOr(double phone, double pad) { return ui::Screen::main().isPad() ? pad : phone; }

void SearchBar::showOver(ui::View& screens, frame::Session& session) {
    screens.addSubview(bar);
    // Weak, so the closure does not keep the views alive once the page has let them go; it locks
    // each again when it runs and skips one that is gone.
    std::weak_ptr<ui::View> shownBar = bar;
    std::weak_ptr<ui::TextField> shownField = field;
    shown = session.show([shownBar, shownField] {
        if (auto typing = shownField.lock(); typing && typing->isFirstResponder()) typing->resignFirstResponder();
        if (auto laid = shownBar.lock()) laid->removeFromSuperview();
    });
}

SearchBar SearchBar::make(double W, double barHeight, const Look& look, const char* label) {
    const gfx::Color grey = frame::palette::panelGrey();
    const gfx::Color rose = frame::palette::rose();
    const double S = ui::Screen::kStatusBarHeight, SW = ui::Screen::main().bounds().size.width;
    SearchBar b;
    b.bar = std::make_shared<ui::View>(gfx::Rect{0, 0, W, barHeight + S});
    b.bar->setBackgroundColor(gfx::Color::white());
    // With fieldX 0.0125, page and screen both 400 wide and a 44 high bar, the field starts at x
    // 5, is 400 - 64.8 - 10 = 325.2 wide and 44 - 10.8 = 33.2 high. The button takes the next 64.8
    // and ends at 395.
    b.field = std::make_shared<ui::TextField>(
        gfx::Rect{look.fieldX * W, S + 0.0135 * W, SW - 0.162 * W - 10, barHeight - 0.027 * W});
    b.field->setBackgroundColor(grey);
    b.field->setCornerRadius(look.cornerRadius);
    b.field->setBorderWidth(1);
    b.field->setBorderColor(grey);
    b.field->setTextAlignment(gfx::TextAlignment::Left);
    b.field->setFont(gfx::Font::named("Times New Roman", look.fontSize));
    b.field->setPlaceholder("请输入搜索内容...");
    b.field->setReturnKeyType(ui::ReturnKeyType::Search);
    b.field->setClearButtonMode(ui::TextFieldViewMode::Always);
    // An empty view that only holds the text off the field's left edge.
    b.field->setLeftView(std::make_shared<ui::View>(gfx::Rect{0, 0, 0.027 * W, 1}));
    b.field->setLeftViewMode(ui::TextFieldViewMode::Always);
    b.bar->addSubview(b.field);
    const gfx::Rect f = b.field->frame();
    b.button =
        std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{f.maxX(), f.origin.y, 0.162 * W, f.size.height});
    b.buttonLabel = std::make_shared<ui::Label>(gfx::Rect{0, 0, 0.162 * W, f.size.height});
    b.buttonLabel->setText(label);
    b.buttonLabel->setTextAlignment(gfx::TextAlignment::Center);
    b.buttonLabel->setTextColor(rose);
    b.buttonLabel->setFont(gfx::Font::named("Times New Roman", look.fontSize));
    // The label covers the whole button, so it must let touches through or the button would not
    // get them.
    b.buttonLabel->setUserInteractionEnabled(false);
    b.button->addSubview(b.buttonLabel);
    b.bar->addSubview(b.button);
    return b;
}

}  // namespace library

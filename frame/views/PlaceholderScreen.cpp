#include "frame/views/PlaceholderScreen.h"

namespace frame {

PlaceholderScreen::PlaceholderScreen(std::string title) : screenTitle_(std::move(title)) {}

void PlaceholderScreen::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(screenTitle_);
    view()->setBackgroundColor(gfx::Color::white());
    const double w = view()->bounds().width();
    note_ = std::make_shared<ui::Label>(gfx::Rect{0, 120, w, 30});
    note_->setTextAlignment(gfx::TextAlignment::Center);
    note_->setTextColor(gfx::Color::gray());
    note_->setText(screenTitle_);
    view()->addSubview(note_);
}

}  // namespace frame

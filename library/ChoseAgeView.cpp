/*
 * Puts a list of texts over a page, hands the chosen one to a weakly held delegate and takes
 * itself down again. `make` creates the view and then runs `build`, which needs an owning
 * shared_ptr because it calls `shared_from_this`. The table built there asks this view for its
 * rows. A choice and a tap on the dim both end in `removeSelf`, and `closing_`, set there once,
 * turns away what comes in while the closing animation runs.
 */
#include "library/ChoseAgeView.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace library {

// Uses the size of `frame` but not its origin. With 320 by 568 the panel lies at (32, 107.92) and
// measures 262.4 by 340.8.
ChoseAgeView::ChoseAgeView(const gfx::Rect& frame, std::weak_ptr<ChoseAgeDelegate> delegate,
                           std::vector<std::string> texts)
    : ui::View(gfx::Rect{{0, 0}, frame.size}), texts_(std::move(texts)), delegate_(std::move(delegate)) {
    const double W = frame.size.width, H = frame.size.height;
    cframe_ = {0.1 * W, 0.19 * H, 0.82 * W, 0.6 * H};
    setBackgroundColor(gfx::Color::clear());
}

std::shared_ptr<ChoseAgeView> ChoseAgeView::make(const gfx::Rect& frame, std::weak_ptr<ChoseAgeDelegate> delegate,
                                                 std::vector<std::string> texts) {
    auto view = std::make_shared<ChoseAgeView>(frame, std::move(delegate), std::move(texts));
    view->build();
    return view;
}

void ChoseAgeView::build() {
    auto dim = std::make_shared<ui::Control>(bounds());
    dim->setBackgroundColor(gfx::Color{0.5, 0.5, 0.5});
    dim->setAlpha(0.8);
    dim->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { removeSelf(); });
    // Added before the panel, so the panel lies above it and a tap there does not reach the dim.
    addSubview(dim);

    const double PW = cframe_.size.width, PH = cframe_.size.height;
    auto panel = std::make_shared<ui::View>(cframe_);
    panel->setCornerRadius(15);
    panel->setClipsToBounds(true);
    auto background = std::make_shared<ui::ImageView>(panel->bounds());
    background->setImage(gfx::Image::named("Bg_pop.png"));
    panel->addSubview(background);

    auto header = std::make_shared<ui::Label>(gfx::Rect{0, 0, PW, 0.12 * PH});
    header->setText("请选择");
    header->setTextColor(gfx::Color::white());
    header->setBackgroundColor(gfx::Color::clear());
    header->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? 24 : 18));
    header->setTextAlignment(gfx::TextAlignment::Center);
    panel->addSubview(header);

    table_ =
        std::make_shared<ui::TableView>(gfx::Rect{5, 0.12 * PH, PW - 10, PH - 0.12 * PH}, ui::TableViewStyle::Plain);
    table_->setBackgroundColor(gfx::Color::clear());
    // An empty footer keeps the plain table from drawing separator lines below the last row.
    table_->setTableFooterView(std::make_shared<ui::View>());
    // Cast down to this class first: the data source and delegate interfaces are separate bases,
    // out of reach of a static cast from `ui::View`.
    auto me = std::static_pointer_cast<ChoseAgeView>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    panel->addSubview(table_);
    addSubview(panel);
}

std::shared_ptr<ui::TableViewCell> ChoseAgeView::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    auto cell = table.dequeueReusableCell("ChoseAgeView");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "ChoseAgeView");
    cell->setBackgroundColor(gfx::Color::clear());
    auto text = cell->textLabel();
    // Text is set even for a row past the end, so a reused cell cannot keep its old one.
    text->setText(p.row < long(texts_.size()) ? texts_[size_t(p.row)] : "");
    text->setTextColor(gfx::Color::black());
    text->setBackgroundColor(gfx::Color::clear());
    text->setAdjustsFontSizeToFitWidth(true);
    return cell;
}

// The same 0.12 share as the header. The table has the other 0.88 of the panel, so seven rows fit
// without scrolling.
std::optional<double> ChoseAgeView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 0.12 * cframe_.size.height;
}

void ChoseAgeView::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    if (closing_ || p.row < 0 || p.row >= long(texts_.size())) return;
    // The delegate hears of the choice before the closing starts; if it is gone, the pop-up still
    // closes.
    if (auto d = delegate_.lock()) d->ChoseAge(texts_[size_t(p.row)]);
    removeSelf();
}

void ChoseAgeView::removeSelf() {
    if (closing_) return;
    closing_ = true;
    // The completion holds this reference, so the view lives until the animation is over even if
    // its parent lets go of it earlier.
    auto keep = shared_from_this();
    ui::animate(
        0.2, [this] { setTransform(transform().scaled(0.1, 0.1)); }, [keep](bool) { keep->removeFromSuperview(); });
}

}  // namespace library

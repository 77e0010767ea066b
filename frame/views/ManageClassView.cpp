/*
 * Builds the class picker and handles its taps: one on the dimming control leads to removeSelf,
 * and one on a row tells the delegate first and then calls removeSelf as well. Both ways out pass
 * through closable, which reads the stored class id from the user defaults. Row count and row
 * texts come from data_, which setData never leaves null. Objects must come from create, since the
 * constructor builds no subviews.
 */
#include "frame/views/ManageClassView.h"

#include "frame/AppNames.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace frame {

ManageClassView::ManageClassView(const gfx::Rect& frame) : ui::View(frame) {}

std::shared_ptr<ManageClassView> ManageClassView::create(const gfx::Rect& frame,
                                                         std::weak_ptr<ManageClassViewDelegate> delegate,
                                                         DataArray data) {
    auto view = std::make_shared<ManageClassView>(frame);
    view->delegate_ = std::move(delegate);
    const double w = frame.width(), h = frame.height();
    view->setBackgroundColor(gfx::Color::clear());

    view->dimming_ = std::make_shared<ui::Control>(gfx::Rect{0, 0, w, h});
    view->dimming_->setBackgroundColor(gfx::Color::gray());
    view->dimming_->setAlpha(0.8);
    // A raw pointer, since the view owns the control: a shared pointer in the handler would let
    // the view keep itself alive through its own child.
    ManageClassView* raw = view.get();
    view->dimming_->addTarget(raw, ui::ControlEventTouchUpInside, [raw](ui::Control&) { raw->removeSelf(); });
    view->addSubview(view->dimming_);

    auto panel = std::make_shared<ui::View>(gfx::Rect{0.1 * w, 0.19 * h, 0.82 * w, 0.6 * h});
    panel->setCornerRadius(15);
    panel->setClipsToBounds(true);
    auto background = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 0.82 * w, 0.6 * h});
    background->setImage(gfx::Image::named("Bg_pop.png"));
    panel->addSubview(background);

    const double headingHeight = 0.6 * h * 0.11;
    auto heading = std::make_shared<ui::Label>(gfx::Rect{0, 5, 0.82 * w, headingHeight});
    heading->setText("请选择");
    heading->setTextColor(gfx::Color::white());
    heading->setBackgroundColor(gfx::Color::clear());
    heading->setFont(gfx::Font::systemFont(18));
    heading->setTextAlignment(gfx::TextAlignment::Center);
    panel->addSubview(heading);

    // The rows start below the heading's band (it ends at 12 % of the panel, just under
    // the heading label), so the first row is whole.
    const double rowsTop = 5 + headingHeight;
    view->table_ =
        std::make_shared<ui::TableView>(gfx::Rect{5, rowsTop, 0.82 * w - 10, 0.6 * h - 70}, ui::TableViewStyle::Plain);
    view->table_->setBackgroundColor(gfx::Color::clear());
    view->table_->setTableFooterView(std::make_shared<ui::View>());
    // These calls need a shared pointer to the view, which does not exist yet inside a
    // constructor.
    view->table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(view));
    view->table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(view));
    panel->addSubview(view->table_);
    view->addSubview(panel);
    // Comes last because setData reloads table_; until this call data_ is null.
    view->setData(std::move(data));
    return view;
}

void ManageClassView::setData(DataArray data) {
    // A null list becomes an empty one, so the other methods can use data_ without a test.
    data_ = data ? std::move(data) : std::make_shared<const std::vector<ClassModel>>();
    table_->reloadData();
}

bool ManageClassView::closable() const {
    // A picker with no class to choose waits for nothing: it always closes.
    const auto classId = base::UserDefaults::standard().string(defaultsKey::kClassId);
    return data_->empty() || (classId && !classId->empty());
}

void ManageClassView::removeSelf() {
    if (!closable()) return;
    // The picker may be gone by the time the completion runs, so that holds a weak pointer.
    std::weak_ptr<ui::View> weak = weak_from_this();
    const gfx::AffineTransform shrunk = transform().scaled(0.1, 0.1);
    ui::animate(
        0.2, [this, shrunk] { setTransform(shrunk); },
        [weak](bool) {
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}

long ManageClassView::numberOfRowsInSection(ui::TableView&, long) { return static_cast<long>(data_->size()); }

std::optional<double> ManageClassView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // Rows are 40 points high at a width of 360 and scale with the view: 320 gives about 35.6.
    return bounds().width() * 40 / 360;
}

std::shared_ptr<ui::TableViewCell> ManageClassView::cellForRowAtIndexPath(ui::TableView& table,
                                                                          const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("classSelectView");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "classSelectView");
    const auto row = static_cast<size_t>(path.row);
    // A reused cell may still hold its former row's text, so it is set even when the row is out of
    // range or has no name.
    cell->textLabel()->setText(row < data_->size() ? data_->at(row).className.value_or("") : "");
    cell->textLabel()->setTextColor(gfx::Color::black());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->setBackgroundColor(gfx::Color::clear());
    return cell;
}

void ManageClassView::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    const auto row = static_cast<size_t>(path.row);
    if (row >= data_->size()) return;
    // A copy, because the delegate may call setData and so drop the list this came from.
    const ClassModel chosen = data_->at(row);
    // Keep the picker alive through the delegate's work, which may replace it.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->ChoseClass(chosen);
    // Must follow the delegate call: with classes listed, closable is true only once a class id is
    // stored, so if none is stored by now the picker stays open.
    removeSelf();
}

}  // namespace frame

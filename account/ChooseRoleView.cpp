/*
 * Builds the picker in a static factory and serves its table from the role codes it was given. The
 * layout is done in make and not in the constructor, because the table's data source and delegate
 * and the backdrop's callback need a shared pointer to the finished object. A row number is an
 * index into roles_, both when a cell is filled and when a row is chosen; the cell shows the
 * role's name, while the delegate receives the code itself.
 */
#include "account/ChooseRoleView.h"

#include <algorithm>

#include "frame/views/Common.h"
#include "platform/base/Json.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace account {

namespace {
constexpr double kRowHeight = ui::TableView::kDefaultRowHeight;
}

ChooseRoleView::ChooseRoleView(const gfx::Rect& frame, std::weak_ptr<ChooseRoleViewDelegate> delegate,
                               std::vector<std::string> roles)
    : ui::View(frame), delegate_(std::move(delegate)), roles_(std::move(roles)) {}

std::shared_ptr<ChooseRoleView> ChooseRoleView::make(const gfx::Rect& frame,
                                                     std::weak_ptr<ChooseRoleViewDelegate> delegate,
                                                     std::vector<std::string> roles) {
    auto v = std::make_shared<ChooseRoleView>(frame, std::move(delegate), std::move(roles));
    const double W = frame.width(), H = frame.height();
    v->backdrop_ = std::make_shared<ui::Control>(v->bounds());
    v->backdrop_->setBackgroundColor(gfx::Color::gray());
    v->backdrop_->setAlpha(0.8);
    // The view owns the backdrop, which owns the callback, so a strong pointer there would form a
    // cycle and the picker would never be freed.
    std::weak_ptr<ui::View> weak = v;
    v->backdrop_->addTarget(v.get(), ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->removeFromSuperview();
    });
    v->addSubview(v->backdrop_);

    // The panel takes 60 % of the height, and grows (up to 80 %, centred) when its rows
    // need more: the seven roles would leave the last one cut under the panel's edge.
    const double rowsHeight = kRowHeight * static_cast<double>(v->roles_.size());
    // The 44 is the header. With H = 600 the limits are 360 and 480: rows of 300 need 344 and get
    // 360 at top 120, rows of 400 get 444 at top 78, and rows of 500 are held to 480 at top 60,
    // with the rest reached by scrolling.
    const double panelHeight = std::clamp(44 + rowsHeight, 0.6 * H, 0.8 * H);
    const double panelTop = panelHeight > 0.6 * H ? (H - panelHeight) / 2 : 0.2 * H;
    auto panel = std::make_shared<ui::View>(gfx::Rect{0.1 * W, panelTop, 0.8 * W, panelHeight});
    panel->setCornerRadius(10);
    panel->setClipsToBounds(true);
    panel->setBackgroundColor(gfx::Color::white());
    v->addSubview(panel);
    const double pw = panel->bounds().width(), ph = panel->bounds().height();
    auto header = std::make_shared<ui::View>(gfx::Rect{0, 0, pw, 44});
    header->setBackgroundColor(gfx::Color{0.9960784316, 0.4549019635, 0.4470588267, 1});
    panel->addSubview(header);
    auto title = std::make_shared<ui::Label>(gfx::Rect{0, 0, pw, 44});
    title->setText("请选择角色");
    title->setTextColor(gfx::Color::white());
    title->setBackgroundColor(gfx::Color::clear());
    title->setFont(gfx::Font::systemFont(18));
    title->setTextAlignment(gfx::TextAlignment::Center);
    header->addSubview(title);
    v->table_ = std::make_shared<ui::TableView>(gfx::Rect{0, 44, pw, ph - 44}, ui::TableViewStyle::Plain);
    v->table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(v));
    v->table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(v));
    v->table_->setTableFooterView(std::make_shared<ui::View>());  // the panel ends at its last role
    panel->addSubview(v->table_);
    return v;
}

std::shared_ptr<ui::TableViewCell> ChooseRoleView::cellForRowAtIndexPath(ui::TableView& table,
                                                                         const ui::IndexPath& path) {
    // A reused cell still carries the text of its former row, so the text is set for new and
    // reused cells alike.
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    cell->textLabel()->setText(frame::Common::getRoleStringByRole(roles_.at(static_cast<size_t>(path.row))));
    return cell;
}

void ChooseRoleView::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // Leaving the superview can drop the last owner, so this reference keeps the object alive
    // until the method returns.
    auto keep = shared_from_this();
    // The delegate hears of the choice before the picker is removed; if the delegate is gone, the
    // picker just closes.
    if (auto d = delegate_.lock()) d->chooseRole(roles_.at(static_cast<size_t>(path.row)));
    removeFromSuperview();
}

}  // namespace account

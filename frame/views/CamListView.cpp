/*
 * Builds a pop-up panel listing the cameras of the session's class context and hands the chosen
 * one to a delegate. make copies the cameras, and the table's callbacks then index that copy by
 * row. A chosen row and a tap on the backdrop both end in removeSelf, which shrinks the view and
 * takes it out of its superview.
 */
#include "frame/views/CamListView.h"

#include "frame/ClassSelect.h"
#include "frame/views/CameraManageViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace frame {

// The origin of the given frame is dropped and its size kept: the pop-up sits at 0,0 of whatever
// it is added to.
CamListView::CamListView(const gfx::Rect& frame) : ui::View(gfx::Rect{0, 0, frame.width(), frame.height()}) {}

std::shared_ptr<CamListView> CamListView::make(const gfx::Rect& frame, std::weak_ptr<ChoseCamDelegate> delegate) {
    auto v = std::make_shared<CamListView>(frame);
    v->delegate_ = std::move(delegate);
    const double W = frame.width(), H = frame.height();
    const bool pad = ui::Screen::main().isPad();
    v->setBackgroundColor(gfx::Color::clear());
    // The panel is a share of the given size: 320 by 568 gives x 32, y 107.92, width 262.4 and
    // height 340.8.
    v->cframe_ = {0.1 * W, 0.19 * H, 0.82 * W, 0.6 * H};
    v->backdrop_ = std::make_shared<ui::Control>(v->bounds());
    v->backdrop_->setBackgroundColor(gfx::Color::gray());
    v->backdrop_->setAlpha(0.8);
    // Held weakly because the view owns the backdrop that stores this handler.
    std::weak_ptr<CamListView> weak = v;
    v->backdrop_->addTarget(v.get(), ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->removeSelf();
    });
    v->addSubview(v->backdrop_);

    auto panel = std::make_shared<ui::View>(v->cframe_);
    panel->setCornerRadius(15);
    panel->setClipsToBounds(true);
    auto background = std::make_shared<ui::ImageView>(panel->bounds());
    background->setImage(gfx::Image::named("Bg_pop.png"));
    panel->addSubview(background);
    v->addSubview(panel);
    const double pw = v->cframe_.width(), ph = v->cframe_.height();
    auto title = std::make_shared<ui::Label>(gfx::Rect{0, 0, pw, 0.12 * ph});
    title->setText("请选择");
    title->setTextColor(gfx::Color::white());
    title->setBackgroundColor(gfx::Color::clear());
    title->setTextAlignment(gfx::TextAlignment::Center);
    title->setFont(gfx::Font::systemFont(pad ? 24 : 18));
    panel->addSubview(title);
    v->table_ = std::make_shared<ui::TableView>(gfx::Rect{0, 0.12 * ph, pw, ph - 0.12 * ph}, ui::TableViewStyle::Plain);
    v->table_->setTableFooterView(std::make_shared<ui::View>());
    // The view must already be owned by a shared_ptr to be passed as data source and delegate, so
    // this is done here and not in the constructor.
    v->table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(v));
    v->table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(v));
    panel->addSubview(v->table_);
    // With no camera list the copy stays empty and the table has no rows. The reload follows the
    // copy because the data source was set while the copy was still empty.
    if (auto cameras = v->session_->classes().CamArr()) v->cameras_ = *cameras;
    v->table_->reloadData();
    return v;
}

std::string CamListView::rowText(const CamMode& camera) {
    return "摄像机" + camera.cameraId.value_or("") + "(" + CameraManageViewController::locationOf(camera) + ")";
}

std::optional<double> CamListView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // The same share of the panel as the title strip: 40.896 points for a panel 340.8 high, so
    // seven whole rows fit below the title.
    return 0.12 * cframe_.height();
}

std::shared_ptr<ui::TableViewCell> CamListView::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("ChoseAgeView");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "ChoseAgeView");
    // Text, colour and font are set on reused cells as well as new ones, so nothing of a cell's
    // earlier row shows.
    cell->textLabel()->setText(rowText(cameras_.at(static_cast<size_t>(path.row))));
    cell->textLabel()->setTextColor(gfx::Color::black());
    cell->textLabel()->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? 22 : 15));
    return cell;
}

void CamListView::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // The delegate hears the choice before the closing animation starts. If it is already gone,
    // the pop-up just closes.
    if (auto d = delegate_.lock()) d->ChoseCam(cameras_.at(static_cast<size_t>(path.row)));
    removeSelf();
}

void CamListView::removeSelf() {
    // Both closures hold the view, so it outlives the animation even if its other owners let go
    // meanwhile.
    auto self = shared_from_this();
    ui::animate(
        0.2, [self] { self->setTransform(gfx::AffineTransform::scale(0.1, 0.1)); },
        [self](bool) { self->removeFromSuperview(); });
}

}  // namespace frame

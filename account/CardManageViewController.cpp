/*
 * Lists the user's cards under a header with portrait and name, and opens the screens that add or
 * change a card. Each appearance runs getUserCardList, whose reply goes to listReply; that refills
 * dataArr_ and reloads the table, which builds its cells from it. A card added or changed on a
 * pushed screen therefore shows up on return without any message between the screens. A cell's
 * button comes back through modifyCardId.
 */
#include "account/CardManageViewController.h"

#include "account/ScreenChrome.h"

#include "account/CardRequest.h"
#include "account/UserBindCardViewController.h"
#include "account/UserUpdateCardViewController.h"
#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImage.h"
#include "frame/views/Palette.h"

namespace account {

void CardManageViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("接送卡管理");
    view()->setBackgroundColor(frame::palette::panelGrey());
    setBackButton(*this, [this] { BackToPre(); });

    const double W = view()->bounds().width(), H = view()->bounds().height();
    // Portrait and name are read once, when the view loads; unlike the list, they are not
    // refreshed when the screen appears again.
    const frame::Helper& helper = session_->parent();
    auto header = std::make_shared<ui::View>(gfx::Rect{0, 64, W, 90});
    header->setBackgroundColor(gfx::Color::white());
    view()->addSubview(header);
    head_ = std::make_shared<ui::ImageView>(gfx::Rect{15, 10, 70, 70});
    head_->setCornerRadius(35);
    head_->setClipsToBounds(true);
    const std::string thumb = helper.thumbPortraitUrl().value_or("");
    // Without a portrait address there is nothing to fetch, so a bundled picture is used.
    if (thumb.empty())
        head_->setImage(gfx::Image::named("Btn_Person.png"));
    else
        ui::RemoteImage::setImage(head_, thumb, nullptr);
    header->addSubview(head_);
    name_ = std::make_shared<ui::Label>(gfx::Rect{100, 10, W - 115, 70});
    name_->setText(helper.userName().value_or(""));
    name_->setFont(gfx::Font::systemFont(20));
    header->addSubview(name_);

    // The header ends at 154 and the table starts 10 below it. With H at 568 the table is 334 high
    // and ends at 498, and the add button runs from 508 to 552.
    table_ = std::make_shared<ui::TableView>(gfx::Rect{0, 164, W, H - 164 - 70}, ui::TableViewStyle::Plain);
    // shared_from_this needs a shared_ptr that already owns the screen, so this could not be done
    // in the constructor.
    auto self = std::static_pointer_cast<CardManageViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    table_->setTableFooterView(std::make_shared<ui::View>());
    view()->addSubview(table_);

    add_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{W * 0.08, H - 60, W * 0.84, 44});
    add_->setTitle("添加新卡");
    add_->setTitleColor(gfx::Color::white());
    add_->setBackgroundColor(frame::palette::actionOrange());
    add_->setCornerRadius(4);
    add_->setTag(kAddTag);
    // The screen owns add_ and with it this handler, so a strong pointer here would keep the
    // screen alive through its own button.
    add_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { addBtnClick(); });
    view()->addSubview(add_);
}

void CardManageViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    getUserCardList();
}

std::shared_ptr<ui::TableViewCell> CardManageViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                   const ui::IndexPath& path) {
    auto cell = CardInfoCell::cellWithTableView(table);
    // at() throws for a row beyond dataArr_, so the table's row count has to follow that vector.
    cell->setCardInfo(dataArr_.at(static_cast<size_t>(path.row)));
    // Set for every row, since the cell may be new and have no delegate yet.
    cell->setDelegate(std::static_pointer_cast<CardManageViewController>(shared_from_this()));
    return cell;
}

void CardManageViewController::getUserCardList() {
    // The callback holds the screen strongly: it lives as long as the callback does, even if it is
    // popped before the reply, and listReply then updates a table no longer on show.
    auto self = std::static_pointer_cast<CardManageViewController>(shared_from_this());
    CardRequest::send(*session_, "getUserCardList", std::nullopt, std::nullopt,
                      [self](const base::Json& reply) { self->listReply(reply); });
}

void CardManageViewController::listReply(const base::Json& reply) {
    // Each reply replaces the list instead of adding to it, so coming back to the screen does not
    // double the rows. A reply with no usable card leaves the list empty.
    dataArr_.clear();
    for (const auto& card : base::arrayMember(reply, "cardList")) {
        // Entries that are not objects are skipped. An object for which no number or role can be
        // read still gets a row, with an empty string in its place.
        if (!card.is_object()) continue;
        dataArr_.push_back(
            {base::stringValue(card, "cardId").value_or(""), base::stringValue(card, "role").value_or("")});
    }
    // Comes after the loop because the table takes its rows from dataArr_.
    table_->reloadData();
}

// Old and current role start out equal, so the update screen opens with no change of role pending.
// Card and roles are set before the push, so they are in place when the screen appears.
void CardManageViewController::modifyCardId(const std::string& cardId, const std::string& role) {
    auto update = std::make_shared<UserUpdateCardViewController>();
    update->setCurrentCardId(cardId);
    update->setOldRole(role);
    update->setCurrentRole(role);
    if (auto nav = navigationController()) nav->pushViewController(update, true);
}

void CardManageViewController::addBtnClick() {
    // The new screen is made inside the test, so without a navigation controller none is built.
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<UserBindCardViewController>(), true);
}

void CardManageViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace account

/*
 * Shows a conversation's members as a grid of fixed-size items and turns gestures on them into
 * calls on a weakly held screen delegate. The item count, the cell contents and the removals all
 * work from the users vector; indexes past its end stand for the add and delete items. Each
 * dequeued cell is refilled and given the gestures of its kind. A long press turns showDeleteTip
 * on and reloads, after which a badge tap goes from the cell through its own delegate to the grid,
 * which edits users and then tells the screen.
 */
#include "messaging/kit/KWConversationSettingTableViewHeader.h"

#include "messaging/client/KWIMClient.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char* kHeaderBundle = "Kestwin.bundle";
constexpr double kItemWidth = 56, kPortraitHeight = 56, kTitleGap = 5, kTitleHeight = 15, kBadgeSide = 20;
}  // namespace

KWConversationSettingTableViewHeaderItem::KWConversationSettingTableViewHeaderItem(const gfx::Rect& frame)
    : ui::CollectionViewCell(frame) {
    ivAva = std::make_shared<ui::RemoteImageView>();
    // Aspect fill lets a picture overflow its frame; clipping cuts off the excess and rounds the
    // corners.
    ivAva->setClipsToBounds(true);
    ivAva->setContentMode(ui::ContentMode::ScaleAspectFill);
    ivAva->setCornerRadius(6);
    ivAva->setPlaceholderImage(KWKitUtility::imageNamed("default_portrait_msg", kHeaderBundle));
    ivAva->setBackgroundColor(gfx::Color::lightGray());
    titleLabel = std::make_shared<ui::Label>();
    titleLabel->setTextColor(gfx::Color::darkGray());
    titleLabel->setFont(gfx::Font::systemFont(12));
    titleLabel->setTextAlignment(gfx::TextAlignment::Center);
    btnImg = std::make_shared<ui::Button>();
    btnImg->setHidden(true);
    btnImg->setImage(KWKitUtility::imageNamed("delete_member_tip", kHeaderBundle));
    btnImg->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { deleteItem(); });
    contentView()->addSubview(ivAva);
    contentView()->addSubview(titleLabel);
    // Added last so that the badge lies above the portrait it overlaps.
    contentView()->addSubview(btnImg);
}

void KWConversationSettingTableViewHeaderItem::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    ivAva->setFrame({0, 0, width, kPortraitHeight});
    // The title starts at 56 + 5 = 61 and ends at 76, the height sizeForItemAtIndexPath gives the
    // item, so the two must change together.
    titleLabel->setFrame({0, kPortraitHeight + kTitleGap, width, kTitleHeight});
    btnImg->setFrame({0, 0, kBadgeSide, kBadgeSide});
}

// Passes the cell itself, not an index, because removals shift the indexes; the grid looks up the
// current one. With no live delegate the tap does nothing.
void KWConversationSettingTableViewHeaderItem::deleteItem() {
    if (auto d = delegate.lock()) d->deleteTipButtonClicked(*this);
}

// The grid needs a shared_ptr to itself to become its own data source and delegate, and none
// exists while the constructor runs, so the wiring happens here. A grid built by the constructor
// alone has neither.
std::shared_ptr<KWConversationSettingTableViewHeader> KWConversationSettingTableViewHeader::create() {
    auto grid = std::make_shared<KWConversationSettingTableViewHeader>();
    grid->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(grid));
    grid->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(grid));
    return grid;
}

KWConversationSettingTableViewHeader::KWConversationSettingTableViewHeader()
    : ui::CollectionView({0, 0, ui::Screen::main().bounds().width(), kHeight},
                         std::make_shared<ui::CollectionViewFlowLayout>()) {
    // The container is sized to the whole grid, so the surrounding table does the scrolling.
    setScrollEnabled(false);
    registerCellClass(kItemIdentifier, [] { return std::make_shared<KWConversationSettingTableViewHeaderItem>(); });
}

// The right to remove adds both extra items, whatever the invite flag says: 3 members give 5 items
// with it, 4 with only the invite right and 3 with neither.
long KWConversationSettingTableViewHeader::numberOfItemsInSection(ui::CollectionView&, long) {
    const long members = static_cast<long>(users.size());
    if (isAllowedDeleteMember) return members + 2;
    return isAllowedInviteMember ? members + 1 : members;
}

// A dequeued cell may have shown another kind of item, so both branches set the picture, title,
// userId, badge and kind again. Leaving one out would let the previous item's value show through.
std::shared_ptr<ui::CollectionViewCell> KWConversationSettingTableViewHeader::cellForItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath& path) {
    using Kind = KWConversationSettingTableViewHeaderItem::Kind;
    auto item =
        std::static_pointer_cast<KWConversationSettingTableViewHeaderItem>(dequeueReusableCell(kItemIdentifier, path));
    const auto row = static_cast<size_t>(path.item());
    if (row < users.size()) {
        const KWUserInfo& user = users[row];
        item->ivAva->setImageURL(user.portraitUri.value_or(""));
        item->titleLabel->setText(user.name());
        item->userId = user.userId;
        item->btnImg->setHidden(!showDeleteTip);
        item->delegate = std::static_pointer_cast<KWConversationSettingTableViewHeaderItemDelegate>(
            std::static_pointer_cast<KWConversationSettingTableViewHeader>(shared_from_this()));
        setItemKind(*item, Kind::Member);
        return item;
    }
    // With 3 members, row 3 is the add item and row 4 the delete item.
    const bool add = row == users.size();
    item->btnImg->setHidden(true);
    item->titleLabel->setText("");
    item->userId.reset();
    // An empty address keeps a late portrait from landing on the add or delete item.
    item->ivAva->setImageURL("");
    item->ivAva->setImage(KWKitUtility::imageNamed(add ? "add_members" : "delete_members", kHeaderBundle));
    setItemKind(*item, add ? Kind::Add : Kind::Delete);
    return item;
}

void KWConversationSettingTableViewHeader::setItemKind(KWConversationSettingTableViewHeaderItem& item,
                                                       KWConversationSettingTableViewHeaderItem::Kind kind) {
    using Kind = KWConversationSettingTableViewHeaderItem::Kind;
    // Unchanged gestures stay, also one in the middle of the press that reloaded the grid.
    if (item.kind_ == kind) return;
    item.kind_ = kind;
    while (!item.gestureRecognizers().empty()) item.removeGestureRecognizer(item.gestureRecognizers().back().get());
    // The add item gets no recognizer, so a tap on it arrives as a selection in
    // didSelectItemAtIndexPath.
    if (kind == Kind::Add) return;
    // The grid holds its cells and they hold these recognizers, so a strong capture would form a
    // cycle that keeps the grid alive.
    std::weak_ptr<KWConversationSettingTableViewHeader> weak =
        std::static_pointer_cast<KWConversationSettingTableViewHeader>(shared_from_this());
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->showDeleteTipGesture(g);
    });
    press->setMinimumPressDuration(kLongPressSeconds);
    item.addGestureRecognizer(press);
    // The delete item keeps the long press but no tap recognizer.
    if (kind != Kind::Member) return;
    item.addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->hidesDeleteTipGesture(g);
    }));
}

// The path may lie past the end of users, as it does for the add and delete items, so the delegate
// must compare it with users.size() before indexing.
void KWConversationSettingTableViewHeader::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& path) {
    if (auto d = settingTableViewHeaderDelegate.lock()) d->settingTableViewHeader(*this, path, users);
}

std::optional<gfx::Size> KWConversationSettingTableViewHeader::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                                      const ui::IndexPath&) {
    // At 56 wide, five items fill a 320-point row: 10 + 5 * 56 + 4 * 5 + 10 = 320.
    return gfx::Size{kItemWidth, kPortraitHeight + kTitleGap + kTitleHeight};
}

std::optional<gfx::EdgeInsets> KWConversationSettingTableViewHeader::insetForSectionAtIndex(ui::CollectionView&, long) {
    return gfx::EdgeInsets{10, 10, 10, 10};
}

void KWConversationSettingTableViewHeader::showDeleteTipGesture(ui::GestureRecognizer& g) {
    // A press reports as it begins, moves and ends; the mode starts once.
    if (g.state() != ui::GestureRecognizer::State::Began || !isAllowedDeleteMember) return;
    // Set before the reload, because cellForItemAtIndexPath reads it to show the badges.
    showDeleteTip = true;
    reloadData();
}

void KWConversationSettingTableViewHeader::hidesDeleteTipGesture(ui::GestureRecognizer& g) {
    // In delete mode the tap is used up by leaving the mode, so the member is not named.
    if (showDeleteTip) {
        showDeleteTip = false;
        reloadData();
        return;
    }
    auto* item = dynamic_cast<KWConversationSettingTableViewHeaderItem*>(g.view());
    if (!item) return;
    if (auto d = settingTableViewHeaderDelegate.lock()) d->didTipHeaderClicked(item->userId);
}

void KWConversationSettingTableViewHeader::deleteTipButtonClicked(KWConversationSettingTableViewHeaderItem& item) {
    const auto path = indexPathForCell(item);
    // Only member rows pass; a cell the grid no longer places, or one past the members, is
    // ignored.
    if (!path || path->item() < 0 || static_cast<size_t>(path->item()) >= users.size()) return;
    const auto row = static_cast<size_t>(path->item());
    const auto me = KWIMClient::sharedKWIMClient() ? KWIMClient::sharedKWIMClient()->currentUserInfo() : nullptr;
    // Both ids must be known to match; with no client or no current user, no row counts as the
    // user's own.
    if (me && me->userId && users[row].userId == me->userId) {
        auto alert =
            std::make_shared<ui::AlertView>("", KWKitUtility::localized("CanNotRemoveSelf"),
                                            std::weak_ptr<ui::AlertViewDelegate>{}, KWKitUtility::localized("OK"));
        alert->show();
        return;
    }
    // The item count comes from users, so the vector has to shrink before the grid is told that
    // the item is gone.
    users.erase(users.begin() + static_cast<std::ptrdiff_t>(row));
    deleteItemsAtIndexPaths({*path});
    // The path is the index before the removal, so users[path] is by now the next member, if there
    // is one. Changes the delegate makes to users are picked up by the reload below.
    if (auto d = settingTableViewHeaderDelegate.lock()) d->deleteTipButtonClicked(*path);
    reloadData();
}

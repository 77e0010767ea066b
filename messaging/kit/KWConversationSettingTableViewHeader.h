// KWConversationSettingTableViewHeader: the grid of a conversation's members above its
// settings: each member's portrait over the name, then an add item and (when members
// may be removed) a delete item. A long press (on a member or on the delete item)
// puts the grid in delete mode, where each member shows a badge that removes it; a
// tap on a member leaves the mode, or outside it names the member to the delegate.
// Nobody may remove themselves. It is its own data source and delegate.
//
// KWConversationSettingTableViewHeaderItem: one item's cell.
//
// Made with create(); owned by the settings screen's header view; the delegates are
// held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client/KWUserInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

class KWConversationSettingTableViewHeader;
class KWConversationSettingTableViewHeaderItem;

// Every call is optional: the defaults do nothing.
class KWConversationSettingTableViewHeaderDelegate {
public:
    virtual ~KWConversationSettingTableViewHeaderDelegate() = default;
    virtual void settingTableViewHeader(KWConversationSettingTableViewHeader&, const ui::IndexPath& /*selected*/,
                                        const std::vector<KWUserInfo>& /*allTheSeletedUsers*/) {}
    // The member at this index path has just been removed.
    virtual void deleteTipButtonClicked(const ui::IndexPath&) {}
    virtual void didTipHeaderClicked(const std::optional<std::string>& /*userId*/) {}
};

class KWConversationSettingTableViewHeaderItemDelegate {
public:
    virtual ~KWConversationSettingTableViewHeaderItemDelegate() = default;
    virtual void deleteTipButtonClicked(KWConversationSettingTableViewHeaderItem&) = 0;
};

class KWConversationSettingTableViewHeaderItem : public ui::CollectionViewCell {
public:
    // What the item stands for; it decides the item's gestures.
    enum class Kind { None, Member, Add, Delete };

    explicit KWConversationSettingTableViewHeaderItem(const gfx::Rect& frame = {});
    std::string className() const override { return "KWConversationSettingTableViewHeaderItem"; }
    void layoutSubviews() override;

    std::shared_ptr<ui::RemoteImageView> ivAva;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> btnImg;
    std::optional<std::string> userId;
    std::weak_ptr<KWConversationSettingTableViewHeaderItemDelegate> delegate;

    // The badge's action.
    void deleteItem();
    Kind kind() const { return kind_; }

private:
    friend class KWConversationSettingTableViewHeader;
    Kind kind_ = Kind::None;
};

class KWConversationSettingTableViewHeader : public ui::CollectionView,
                                             public ui::CollectionViewDataSource,
                                             public ui::CollectionViewDelegateFlowLayout,
                                             public KWConversationSettingTableViewHeaderItemDelegate {
public:
    static constexpr double kHeight = 120;
    static constexpr double kLongPressSeconds = 0.28;
    static constexpr const char* kItemIdentifier = "KWConversationSettingTableViewHeaderItem";

    static std::shared_ptr<KWConversationSettingTableViewHeader> create();
    KWConversationSettingTableViewHeader();
    std::string className() const override { return "KWConversationSettingTableViewHeader"; }

    bool showDeleteTip = false;
    bool isAllowedDeleteMember = false;
    bool isAllowedInviteMember = true;
    std::weak_ptr<KWConversationSettingTableViewHeaderDelegate> settingTableViewHeaderDelegate;
    std::vector<KWUserInfo> users;

    // Gesture actions: a long press enters delete mode (when members may be
    // removed); a tap on a member leaves it, or names the member.
    void showDeleteTipGesture(ui::GestureRecognizer&);
    void hidesDeleteTipGesture(ui::GestureRecognizer&);
    void deleteTipButtonClicked(KWConversationSettingTableViewHeaderItem& item) override;

    long numberOfItemsInSection(ui::CollectionView&, long) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<gfx::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, long) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, long) override { return 5.0; }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, long) override { return 5.0; }

private:
    // Gives the item the gestures of its kind, replacing the ones it had, so a reused
    // item never collects more.
    void setItemKind(KWConversationSettingTableViewHeaderItem& item,
                     KWConversationSettingTableViewHeaderItem::Kind kind);
};

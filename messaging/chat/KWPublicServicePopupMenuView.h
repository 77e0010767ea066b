// KWPublicServicePopupMenuView: the list of a menu group's sub-items that rises above
// the group's button in a public-service input bar: one 37-point button per item on a
// stretched background, separated by grey rules. It shows while it is first responder
// and hides (sliding down, then collapsing to height 0) when it resigns; a height
// above 0 therefore means "showing". A chosen item goes to the delegate after the
// pop-up has hidden.
//
// Owned by the input bar, which adds it to its host view and is its delegate (held
// weakly). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "messaging/client/publicservice/KWPublicServiceMenuItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class KWPublicServicePopupMenuItemSelectedDelegate {
public:
    virtual ~KWPublicServicePopupMenuItemSelectedDelegate() = default;
    virtual void onPublicServiceMenuItemSelected(const std::shared_ptr<const KWPublicServiceMenuItem>& item) = 0;
};

class KWPublicServicePopupMenuView : public ui::View {
public:
    static constexpr double kItemHeight = 37;

    explicit KWPublicServicePopupMenuView(const gfx::Rect& frame = {});
    std::string className() const override { return "KWPublicServicePopupMenuView"; }

    std::weak_ptr<KWPublicServicePopupMenuItemSelectedDelegate> delegate;
    const KWPublicServiceMenuItems& menuItems() const { return menuItems_; }
    // The buttons and separators now shown.
    const std::vector<std::shared_ptr<ui::View>>& itemViews() const { return itemViews_; }
    const std::shared_ptr<ui::ImageView>& backgroudImageView() const { return background_; }

    // Rises to 5 points above `point` (in the host view), `width` wide; no items, no show.
    void displayMenuItems(const KWPublicServiceMenuItems& items, gfx::Point point, double width);
    void removeAllSubItems();
    void onMenuButtonPressed(const ui::View& button);

    void setFrame(const gfx::Rect& frame) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
    // Hides as it does when it gives up the first responder (it shows while it holds it).
    bool closeOverlay() override {
        if (!isFirstResponder()) return false;
        resignFirstResponder();
        return true;
    }

private:
    void setup();
    static std::shared_ptr<ui::View> newLine();

    KWPublicServiceMenuItems menuItems_;
    std::vector<std::shared_ptr<ui::View>> itemViews_;
    std::shared_ptr<ui::ImageView> background_;
};

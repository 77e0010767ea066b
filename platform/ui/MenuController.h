// MenuController: the shared edit menu (copy, delete, and the application's own
// items) shown above a target rectangle. Which items show is asked of the first
// responder at show time: a standard item ("copy:", "delete:", ...) when it can
// perform the action, an application item when it can perform the item's action.
// Showing and hiding post the will/did show/hide notifications.
//
// One per process (shared()); main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;

inline constexpr const char* kMenuControllerWillShowMenuNotification = "MenuControllerWillShowMenu";
inline constexpr const char* kMenuControllerDidShowMenuNotification = "MenuControllerDidShowMenu";
inline constexpr const char* kMenuControllerWillHideMenuNotification = "MenuControllerWillHideMenu";
inline constexpr const char* kMenuControllerDidHideMenuNotification = "MenuControllerDidHideMenu";

struct MenuItem {
    std::string title;
    std::string action;             // asked of the first responder (canPerformAction)
    std::function<void()> handler;  // runs when the item is pressed
};

// A responder that performs the standard edit actions implements this too.
class EditActionPerformer {
public:
    virtual ~EditActionPerformer() = default;
    virtual void performEditAction(const std::string& action) = 0;
};

class MenuController {
public:
    static MenuController& shared();

    const std::vector<MenuItem>& menuItems() const { return items_; }
    void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }
    // `rect` in `view`'s coordinates (null: the window's).
    void setTargetRect(const gfx::Rect& rect, const View* view);
    const gfx::Rect& targetRectInWindow() const { return target_; }
    bool isMenuVisible() const { return visible_; }
    void setMenuVisible(bool visible, bool animated = false);
    // The titles shown now, left to right.
    std::vector<std::string> visibleTitles() const;
    // Presses the shown item with that title; false when there is none.
    bool pressItem(const std::string& title);

    // Hidden and emptied (tests).
    void reset();

private:
    MenuController() = default;
    struct Shown {
        std::string title, action;
        std::function<void()> handler;
    };
    std::vector<Shown> collect() const;
    void buildView();

    std::vector<MenuItem> items_;
    gfx::Rect target_;
    bool visible_ = false;
    std::vector<Shown> shown_;
    std::shared_ptr<View> view_;
};

}  // namespace ui

// MyNavBar: the 44-point bar of the base screen: a title, a back button and the
// settings, calendar and commit buttons, shown and hidden by screen type. Every
// button tap goes to the delegate as the button's tag (1 back, 2 calendar,
// 3 settings, 4 commit). Owned by its screen; holds the delegate weakly.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace frame {

class NavDelegate {
public:
    virtual ~NavDelegate() = default;
    virtual void navBarAction(int tag) = 0;
};

class MyNavBar : public ui::View {
public:
    explicit MyNavBar(const gfx::Rect& frame);
    std::string className() const override { return "MyNavBar"; }

    // Screen types 1 to 6; any other value changes nothing.
    void setNavBar(int type);
    void setNavBarTitle(const std::string& title);
    void UserAction(ui::Button& button);

    std::shared_ptr<NavDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }
    const std::shared_ptr<ui::Button>& calendarBtn() const { return calendarBtn_; }
    const std::shared_ptr<ui::Button>& settingBtn() const { return settingBtn_; }
    const std::shared_ptr<ui::Button>& commitBtn() const { return commitBtn_; }

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> backBtn_, calendarBtn_, settingBtn_, commitBtn_;
    std::weak_ptr<NavDelegate> delegate_;
};

}  // namespace frame

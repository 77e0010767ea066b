// ChooseRoleView: the role picker of the card screens: a dimmed backdrop (a tap
// closes it without a choice) and a panel headed "请选择角色" listing the role codes by
// name; choosing one tells the delegate and closes the picker.
// Owned by its superview; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace account {

class ChooseRoleViewDelegate {
public:
    virtual ~ChooseRoleViewDelegate() = default;
    virtual void chooseRole(const std::string& role) = 0;
};

class ChooseRoleView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static std::shared_ptr<ChooseRoleView> make(const gfx::Rect& frame, std::weak_ptr<ChooseRoleViewDelegate> delegate,
                                                std::vector<std::string> roles);
    std::string className() const override { return "ChooseRoleView"; }
    // Closes without a choice, as a tap on the backdrop does.
    bool closeOverlay() override {
        removeFromSuperview();
        return true;
    }

    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(roles_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    const std::shared_ptr<ui::Control>& backdrop() const { return backdrop_; }
    const std::vector<std::string>& dataArray() const { return roles_; }

    ChooseRoleView(const gfx::Rect& frame, std::weak_ptr<ChooseRoleViewDelegate> delegate,
                   std::vector<std::string> roles);

private:
    std::weak_ptr<ChooseRoleViewDelegate> delegate_;
    std::vector<std::string> roles_;
    std::shared_ptr<ui::Control> backdrop_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace account

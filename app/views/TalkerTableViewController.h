// TalkerTableViewController: the 老师列表 screen: the teachers of the selected class,
// asked of the server each time it appears and on each pull, from which a parent
// starts a conversation. Rows read ClassSelect's ChatArr afresh; a tapped teacher
// goes to the delegate after this screen is popped.
//
// TalkerDelegate: the screen that opens the chat with a chosen teacher.
//
// Pushed by the conversation list; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>

#include "app/frame/TeacherMode.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableViewController.h"

namespace app {

class TalkerDelegate {
public:
    virtual ~TalkerDelegate() = default;
    virtual void Talker(const TeacherMode& teacher) = 0;
};

class TalkerTableViewController : public ui::TableViewController {
public:
    static constexpr int kBackTag = 913;

    explicit TalkerTableViewController(std::weak_ptr<TalkerDelegate> delegate);
    std::string className() const override { return "TalkerTableViewController"; }
    const std::shared_ptr<ui::RefreshControl>& refreshControl() const { return refresh_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void InitArr();
    void refreshok();
    void BackToPre();

    long numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    std::weak_ptr<TalkerDelegate> delegate_;
    std::shared_ptr<ui::RefreshControl> refresh_;
    base::NotificationCenter::Token refreshToken_;
};

}  // namespace app

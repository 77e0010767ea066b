// TalkerTableViewController: the 老师列表 screen: the teachers of the selected class,
// asked of the server each time it appears and on each pull, from which a parent
// starts a conversation. Rows read ClassSelect's ChatArr afresh; a tapped teacher
// goes to the delegate after this screen is popped. A second section lists the
// school's public-service accounts, searched on the messaging server each time the
// screen appears and again when the chat connects while it is open: this is where a
// parent who follows none finds them, and a tapped account opens its profile (follow,
// then enter its chat).
//
// TalkerDelegate: the screen that opens the chat with a chosen teacher.
//
// Pushed by the conversation list; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "frame/Session.h"
#include "frame/TeacherMode.h"
#include "messaging/client/KWChatSession.h"
#include "messaging/client/publicservice/KWPublicServiceProfile.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableViewController.h"

namespace app {

class TalkerDelegate {
public:
    virtual ~TalkerDelegate() = default;
    virtual void Talker(const frame::TeacherMode& teacher) = 0;
};

class TalkerTableViewController : public ui::TableViewController {
public:
    static constexpr int kBackTag = 913;

    explicit TalkerTableViewController(std::weak_ptr<TalkerDelegate> delegate);
    std::string className() const override { return "TalkerTableViewController"; }
    // Her chat session, handed by the chat list that opens it: the accounts' chats it
    // leads to are hers.
    void setChatSession(std::shared_ptr<KWChatSession> chat) { chat_ = std::move(chat); }
    const std::shared_ptr<ui::RefreshControl>& refreshControl() const { return refresh_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void InitArr();
    void refreshok();
    void BackToPre();
    // Asks the messaging server for the public-service accounts (conversation type 8).
    void searchPublicServices();
    const std::vector<std::shared_ptr<KWPublicServiceProfile>>& publicServices() const { return publicServices_; }

    long numberOfSectionsInTableView(ui::TableView&) override { return publicServices_.empty() ? 1 : 2; }
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    std::shared_ptr<KWChatSession> chat_;
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    std::weak_ptr<TalkerDelegate> delegate_;
    std::shared_ptr<ui::RefreshControl> refresh_;
    base::NotificationCenter::Token refreshToken_;
    base::NotificationCenter::Token connectionToken_;
    std::vector<std::shared_ptr<KWPublicServiceProfile>> publicServices_;
};

}  // namespace app

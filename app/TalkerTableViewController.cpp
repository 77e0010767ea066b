/*
 * Runs a table of teachers and public-service accounts whose two halves are loaded and stored
 * apart. Teachers are read from the held session's class data whenever the table asks, while
 * accounts are kept here in publicServices_ and replaced by each search that succeeds. InitArr
 * starts both requests; the "refreshother" notification leads to refreshok, and a search answer
 * reloads the table itself. A tap either pushes an account's profile on top of this screen or pops
 * the screen and hands the teacher to the delegate.
 */
#include "app/TalkerTableViewController.h"

#include "frame/ClassSelect.h"
#include "frame/Helper.h"
#include "frame/SignInGeneration.h"
#include "frame/views/Common.h"
#include "app/TakerTableViewCell.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/kit/KWIM.h"
#include "messaging/publicservice/KWPublicServiceProfileViewController.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace app {

TalkerTableViewController::TalkerTableViewController(std::weak_ptr<TalkerDelegate> delegate)
    : delegate_(std::move(delegate)) {}

void TalkerTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    // The platform does not inset a table under the bars: the rows start below them.
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    setTitle("老师列表");
    // The handlers below hold the screen weakly: it owns the refresh control and the observer
    // tokens, so a strong capture would let it keep itself alive. The pointer has the base class
    // type, hence the cast after each lock.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    refreshToken_ =
        base::NotificationCenter::shared().observe("refreshother", nullptr, [weak](const base::Notification&) {
            base::DispatchQueue::main()->async([weak] {
                if (auto self = std::static_pointer_cast<TalkerTableViewController>(weak.lock())) self->refreshok();
            });
        });
    // Opened while the chat still connects, the search found no connection: the
    // school's account is asked for again once the chat is connected.
    connectionToken_ = base::NotificationCenter::shared().observe(
        kKWKitDispatchConnectionStatusChangedNotification, nullptr, [weak](const base::Notification&) {
            // The status is read when this block runs on the main queue, not taken from the
            // notification, so a connection already lost again by then starts no search.
            base::DispatchQueue::main()->async([weak] {
                auto self = std::static_pointer_cast<TalkerTableViewController>(weak.lock());
                auto client = KWIMClient::sharedKWIMClient();
                if (self && client && client->getConnectionStatus() == KWConnectionStatusConnected)
                    self->searchPublicServices();
            });
        });
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(kBackTag);
    back->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TalkerTableViewController>(weak.lock())) self->BackToPre();
    });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    refresh_ = std::make_shared<ui::RefreshControl>();
    // A pull only starts the requests. The spinner is ended in refreshok alone, so an answer to
    // the account search does not stop it.
    refresh_->addTarget(ui::ControlEventValueChanged, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TalkerTableViewController>(weak.lock())) self->InitArr();
    });
    tableView()->addSubview(refresh_);
    tableView()->setTableFooterView(std::make_shared<ui::View>());
}

void TalkerTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    InitArr();
}

// Runs at every appearance and every pull. The two requests are independent: the search returns
// early without a client, and the teachers have been asked for by then.
void TalkerTableViewController::InitArr() {
    session_->classes().UpdateChatList(session_->parent().token());
    searchPublicServices();
}

void TalkerTableViewController::searchPublicServices() {
    auto client = KWIMClient::sharedKWIMClient();
    if (!client) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The answer comes on the messaging thread; a failed search keeps the last list,
    // and one that comes after a sign-out is the parent's who left.
    const frame::SignInGeneration signIn = frame::SignInGeneration::now();
    client->searchPublicServiceByType(
        8, 0, std::nullopt,
        [weak, signIn](std::vector<std::shared_ptr<KWPublicServiceProfile>> found) {
            base::DispatchQueue::main()->async(signIn.guard([weak, found = std::move(found)] {
                // The weak pointer is locked here and not on the messaging thread, so that thread
                // never holds the screen and cannot be the one to release it.
                auto self = std::static_pointer_cast<TalkerTableViewController>(weak.lock());
                if (!self) return;
                // The answer replaces the whole list. An empty one takes the table from two
                // sections back to one.
                self->publicServices_ = found;
                self->tableView()->reloadData();
            }));
        },
        [](int) {});
}

void TalkerTableViewController::refreshok() {
    if (refresh_) refresh_->endRefreshing();
    tableView()->reloadData();
}

void TalkerTableViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

// Section 1 holds the accounts and exists only while there are some; section 0 holds the teachers,
// and a null list counts as no rows.
long TalkerTableViewController::numberOfRowsInSection(ui::TableView&, long section) {
    if (section == 1) return static_cast<long>(publicServices_.size());
    auto teachers = session_->classes().ChatArr();
    return teachers ? static_cast<long>(teachers->size()) : 0;
}

// Must stay the same share of the view as the height used for new cells in cellForRowAtIndexPath,
// because a cell lays out its parts only once. A view 800 high gives rows of 80.
std::optional<double> TalkerTableViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 0.1 * view()->bounds().height();
}

std::shared_ptr<ui::TableViewCell> TalkerTableViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& path) {
    // Both sections share one reuse identifier, which works because either kind of row is filled
    // through the same cell methods.
    auto cell = std::dynamic_pointer_cast<TakerTableViewCell>(table.dequeueReusableCell("Cell"));
    if (!cell) {
        const double h = 0.1 * view()->bounds().height();
        cell = std::make_shared<TakerTableViewCell>(ui::TableViewCellStyle::Value1, "Cell",
                                                    gfx::Rect{0, 0, view()->bounds().width(), h});
    }
    // The school's account sits under the teachers with its picture, as they do.
    if (path.section == 1) {
        if (path.row < static_cast<long>(publicServices_.size())) {
            const auto& service = *publicServices_[static_cast<size_t>(path.row)];
            cell->ShowWith(service.name.value_or(""), service.portraitUrl);
        }
        return cell;
    }
    // The list is fetched again here and may differ from the one the rows were counted on, so the
    // index is checked before use; a row past the end returns its cell unfilled.
    auto teachers = session_->classes().ChatArr();
    if (teachers && path.row < static_cast<long>(teachers->size()))
        cell->ShowWithMode((*teachers)[static_cast<size_t>(path.row)]);
    return cell;
}

void TalkerTableViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (path.section == 1) {
        if (path.row >= static_cast<long>(publicServices_.size())) return;
        auto profile = std::make_shared<KWPublicServiceProfileViewController>();
        profile->setServiceProfile(publicServices_[static_cast<size_t>(path.row)]);
        profile->fromConversation = false;
        // Null unless setChatSession was called before the tap.
        profile->setChatSession(chat_);
        if (auto nav = navigationController()) nav->pushViewController(profile, true);
        return;
    }
    auto teachers = session_->classes().ChatArr();
    if (!teachers || path.row >= static_cast<long>(teachers->size())) return;
    // Copied by value, so the teacher handed on does not depend on the list or on this screen once
    // the pop has happened.
    const frame::TeacherMode teacher = (*teachers)[static_cast<size_t>(path.row)];
    // The delegate is taken before the pop: this screen may be released by it.
    auto delegate = delegate_.lock();
    // Popped without animation and before the delegate is called, so the delegate opens the chat
    // from a navigation stack this screen has already been taken off.
    if (auto nav = navigationController()) nav->popViewController(false);
    if (delegate) delegate->Talker(teacher);
}

}  // namespace app

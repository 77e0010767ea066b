/*
 * Shows a public-service account's profile as a table and carries out what its rows ask for:
 * following, unfollowing, entering the chat and opening pages. The profile feeds a header and two
 * lists of ready-made rows, information first and buttons second, which are built on first use and
 * kept; the table's callbacks only read from them. A follow change goes to the client, and its
 * answer comes back through the main queue, updates the shared profile and either rebuilds the
 * rows or leaves the screen. The closures hold the screen weakly, since it owns the rows that hold
 * them.
 */
#include "messaging/publicservice/KWPublicServiceProfileViewController.h"

#include "messaging/chat/KWBackBarButtonItem.h"
#include "messaging/chat/KWConversationViewController.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/publicservice/KWPublicServiceChatViewController.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlayView.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableView.h"

namespace {

std::string text(const char* key) { return KWKitUtility::localized(key); }

// The localised format with its one "%@" replaced.
std::string formatted(const char* key, const std::string& value) {
    std::string f = text(key);
    // A translation without the mark comes back unchanged, with the value left out.
    if (auto at = f.find("%@"); at != std::string::npos) f.replace(at, 2, value);
    return f;
}

}  // namespace

KWPublicServiceProfileViewController::KWPublicServiceProfileViewController()
    : ui::TableViewController(ui::TableViewStyle::Plain) {
    setEdgesForExtendedLayout(ui::RectEdgeNone);  // the header starts below the bar
}

void KWPublicServiceProfileViewController::loadView() {
    ui::TableViewController::loadView();
    auto table = tableView();
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(gfx::Color::fromRGB(239, 239, 244));
    // Handed over weakly, so that the button does not keep its own screen alive. This needs the
    // screen to be held by a shared_ptr already, which is not yet so in the constructor.
    navigationItem().setLeftBarButtonItem(KWPoppingBackBarButtonItem(weak_from_this()));
}

void KWPublicServiceProfileViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    auto table = tableView();
    // Reloads from the kept rows, so coming back to the screen neither rebuilds them nor asks for
    // the notice status again.
    table->reloadData();
    // Replaces the colour set in loadView, so this is the one in force once the screen appears.
    table->setBackgroundColor(gfx::Color::fromRGB(248, 248, 248));
    // An empty footer keeps a plain table from filling the space below its last row with blank
    // rows.
    table->setTableFooterView(std::make_shared<ui::View>());
}

// Stores the profile first, because the header is built from the member. Rows already built are
// not touched; after a change of profile only refresh brings them up to date. A null profile gives
// an empty title.
void KWPublicServiceProfileViewController::setServiceProfile(std::shared_ptr<KWPublicServiceProfile> profile) {
    serviceProfile_ = std::move(profile);
    tableView()->setTableHeaderView(getTableViewHeader());
    setTitle(serviceProfile_ ? serviceProfile_->name.value_or("") : "");
}

std::shared_ptr<ui::View> KWPublicServiceProfileViewController::getTableViewHeader() {
    const double width = tableView()->frame().width();
    auto header = std::make_shared<ui::View>(gfx::Rect{0, 0, view()->frame().width(), 92});
    header->setBackgroundColor(gfx::Color::white());
    const double l1 = gfx::Font::preferred(gfx::TextStyle::Headline).lineHeight();
    const double l2 = gfx::Font::preferred(gfx::TextStyle::Subheadline).lineHeight();
    // The name ends at y 46, the middle of the 92 high header, and the number starts at 51, just
    // below it. With a line height of 22 the name runs from 24 to 46. The x of 84 is the
    // portrait's right edge, 76, plus 8.
    auto name = std::make_shared<ui::Label>(gfx::Rect{84, 46 - l1, width - 76, l1});
    name->setNumberOfLines(1);
    name->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
    name->setFont(gfx::Font::systemFont(18));
    name->setTextColor(gfx::Color::black());
    name->setText(serviceProfile_ ? serviceProfile_->name.value_or("") : "");
    header->addSubview(name);
    auto number = std::make_shared<ui::Label>(gfx::Rect{84, 51, width - 76, l2});
    number->setNumberOfLines(1);
    number->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
    number->setFont(gfx::Font::systemFont(14));
    number->setTextColor(gfx::Color::gray());
    number->setText(formatted("PublicNum", serviceProfile_ ? serviceProfile_->publicServiceId.value_or("") : ""));
    header->addSubview(number);
    // 16 above, 60 of picture and 16 below make up the header's height of 92.
    auto portrait = std::make_shared<ui::RemoteImageView>(gfx::Rect{16, 16, 60, 60});
    portrait->setPlaceholderImage(KWKitUtility::imageNamed("default_portrait", "Kestwin.bundle"));
    if (serviceProfile_ && serviceProfile_->portraitUrl) portrait->setImageURL(*serviceProfile_->portraitUrl);
    portrait->setClipsToBounds(true);
    // Half of the 60 point side, so these two styles show a circle; other values leave the picture
    // square.
    if (portraitStyle == 0 || portraitStyle == 1) portrait->setCornerRadius(30);
    header->addSubview(portrait);
    return header;
}

// Builds the rows on the first request and returns the same ones until refresh drops them. There
// are two sections even without a profile, both then empty, so the table's callbacks can index
// them. The returned reference is good only until the next reset.
KWPublicServiceProfileViewController::Sections& KWPublicServiceProfileViewController::cellCollections() {
    if (cellCollections_) return *cellCollections_;
    Sections sections(2);
    // Dropped first, so that an account no longer followed does not leave the old switch row
    // behind in the member.
    rcvdMsgCell.reset();
    if (auto p = serviceProfile_) {
        // The rows get the screen as a weak delegate, which avoids a cycle of ownership. If no
        // shared_ptr holds the screen, the pointer is empty and link taps do nothing.
        std::weak_ptr<KWPublicServiceProfileViewUrlDelegate> urls =
            std::dynamic_pointer_cast<KWPublicServiceProfileViewController>(weak_from_this().lock());
        auto& info = sections[0];
        if (p->introduction) {
            auto row = std::make_shared<KWPublicServiceProfilePlainCell>();
            row->setTitle(text("Introduced"), p->introduction);
            info.push_back(row);
        }
        if (p->owner) {
            auto row = std::make_shared<KWPublicServiceProfileOwnerCell>();
            row->setTitle(text("AccountType"), p->owner, p->ownerUrl, urls);
            info.push_back(row);
        }
        if (p->publicServiceTel) {
            auto row = std::make_shared<KWPublicServiceProfileTelCell>();
            row->setTitle(text("ServicePhone"), p->publicServiceTel);
            info.push_back(row);
        }
        if (p->scope && p->introduction) {
            auto row = std::make_shared<KWPublicServiceProfilePlainCell>();
            row->setTitle(text("BusinessScope"), p->scope);
            info.push_back(row);
        }
        if (p->followed) {
            rcvdMsgCell = std::make_shared<KWPublicServiceProfileRcvdMsgCell>();
            rcvdMsgCell->setTitleText(text("NewMessageNotification"));
            rcvdMsgCell->serviceProfile = p;
            // The status may arrive after refresh has replaced this row; the late answer then
            // finds nothing and is dropped.
            std::weak_ptr<KWPublicServiceProfileRcvdMsgCell> row = rcvdMsgCell;
            KWIMClient::sharedKWIMClient()->getConversationNotificationStatus(
                p->publicServiceType, p->publicServiceId,
                [row](int status) {
                    base::DispatchQueue::main()->async([row, status] {
                        // Status 1 turns the switch on and any other value turns it off. A failed
                        // query leaves it as it was made.
                        if (auto r = row.lock()) r->setOn(status == 1);
                    });
                },
                [](int) {});
            info.push_back(rcvdMsgCell);
        }
        if (p->histroyMsgUrl) {
            auto row = std::make_shared<KWPublicServiceProfileUrlCell>();
            row->setTitle(text("ViewHistory"), p->histroyMsgUrl, urls);
            info.push_back(row);
        }

        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        auto screen = [weak] { return std::static_pointer_cast<KWPublicServiceProfileViewController>(weak.lock()); };
        actionCell = std::make_shared<KWPublicServiceProfileActionCell>();
        // A followed or global account offers entry and any other offers to follow. The caption is
        // fixed here, so a change of followed needs refresh to show.
        actionCell->setTitleText(text(p->followed || p->global ? "EnterOfficialAccount" : "Attention"),
                                 gfx::Color::fromRGB(83, 213, 105));
        actionCell->onClickEvent = [screen] {
            // Both screen and profile are looked up at the time of the tap, so the choice below
            // follows the current state and not the one at building time.
            auto s = screen();
            if (!s || !s->serviceProfile_) return;
            if (s->serviceProfile_->followed || s->serviceProfile_->global)
                s->enterPublicServiceConversation();
            else
                s->subscribePublicService();
        };
        sections[1].push_back(actionCell);
        // A global account can be entered but not left: followed and global gives one button,
        // followed and not global gives two.
        if (p->followed && !p->global) {
            auto unfollow = std::make_shared<KWPublicServiceProfileActionCell>();
            unfollow->setTitleText(text("Unfollow"), gfx::Color::fromRGB(228, 54, 62));
            unfollow->onClickEvent = [screen] {
                if (auto s = screen()) s->unsubscribePublicService();
            };
            sections[1].push_back(unfollow);
        }
    }
    cellCollections_ = std::move(sections);
    return *cellCollections_;
}

// Brings title, header and rows in line with the changed profile. The old rows have to be dropped
// before the reload, or the table would be given the kept ones again.
void KWPublicServiceProfileViewController::refresh() {
    // The argument is passed by value, so the pointer is copied before the setter moves it back
    // into the same member.
    setServiceProfile(serviceProfile_);
    cellCollections_.reset();
    cellCollections();
    tableView()->reloadData();
}

// Sends a follow or unfollow request and covers the table with a waiting overlay until either
// answer arrives. The profile is changed only after success, so a failure leaves the screen as it
// was.
void KWPublicServiceProfileViewController::changeFollow(bool follow) {
    if (!serviceProfile_) return;
    auto table = tableView();
    auto overlay = ui::ProgressOverlayView::showAddedTo(table, true);
    overlay->setLabelText(text("Wait"));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Touches the table, so it must run on the main queue; success calls it from a block already
    // there, while the error path has to queue it.
    auto hide = [weak] {
        if (auto s = std::static_pointer_cast<KWPublicServiceProfileViewController>(weak.lock()))
            ui::ProgressOverlayView::hideFor(*s->tableView(), true);
    };
    auto success = [weak, follow, hide] {
        base::DispatchQueue::main()->async([weak, follow, hide] {
            auto s = std::static_pointer_cast<KWPublicServiceProfileViewController>(weak.lock());
            if (!s) return;
            auto& p = *s->serviceProfile_;
            // If the profile already has the wanted state, nothing is rebuilt and only the overlay
            // goes.
            if (p.followed != follow) {
                p.followed = follow;
                auto nav = s->navigationController();
                const auto* stack = nav ? &nav->viewControllers() : nullptr;
                // The screen below this one is the last but one: in a stack of list, chat and
                // profile, size 3, it is index 1. The size check keeps the index from wrapping
                // below zero, and the cast accepts subclasses of the conversation screen too.
                const bool fromChat =
                    !follow && stack && stack->size() >= 2 &&
                    dynamic_cast<KWConversationViewController*>((*stack)[stack->size() - 2].get()) != nullptr;
                // After unfollowing, going back one step would land in the chat of the account
                // just left, so the whole stack is popped to its root instead.
                if (fromChat)
                    nav->popToRootViewController(true);
                else
                    s->refresh();
            }
            hide();
        });
    };
    auto error = [hide](int) { base::DispatchQueue::main()->async(hide); };
    KWIMClient::sharedKWIMClient()->subscribePublicService(serviceProfile_->publicServiceType,
                                                           serviceProfile_->publicServiceId, follow, success, error);
}

void KWPublicServiceProfileViewController::subscribePublicService() { changeFollow(true); }
void KWPublicServiceProfileViewController::unsubscribePublicService() { changeFollow(false); }

void KWPublicServiceProfileViewController::enterPublicServiceConversation() {
    auto nav = navigationController();
    if (!nav || !serviceProfile_) return;
    // The chat is already underneath when the profile was opened from it; going back avoids
    // stacking a second copy.
    if (fromConversation) {
        nav->popViewController(true);
        return;
    }
    auto chat = std::make_shared<KWPublicServiceChatViewController>(serviceProfile_->publicServiceType,
                                                                    serviceProfile_->publicServiceId);
    chat->setChatSession(chat_);
    chat->setTitle(serviceProfile_->name.value_or(""));  // the chat screen leaves its title to its opener
    nav->pushViewController(chat, true);
}

// Called by the owner and history rows through their delegate. Without a navigation controller or
// a page for the address, the tap has no effect.
void KWPublicServiceProfileViewController::gotoUrl(const std::string& url) {
    if (auto nav = navigationController())
        if (auto page = KWIMClient::sharedKWIMClient()->getPublicServiceWebViewController(url))
            nav->pushViewController(page, true);
}

void KWPublicServiceProfileViewController::onOptionButtonPressed() {
    auto sheet = std::make_shared<ui::ActionSheet>(
        std::nullopt, std::dynamic_pointer_cast<ui::ActionSheetDelegate>(weak_from_this().lock()), text("Cancel"),
        std::nullopt, std::vector<std::string>{text("Share"), text("Report"), text("ClearHistory"), text("Unfollow")});
    sheet->setActionSheetStyle(ui::ActionSheetStyle::BlackTranslucent);
    sheet->showInView(view().get());
}

void KWPublicServiceProfileViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, long index) {
    // Counts the sheet's titles from 0 in the order given above, so 3 is Unfollow; adding or
    // moving a title means changing this number.
    if (index == 3) unsubscribePublicService();
}

void KWPublicServiceProfileViewController::willPresentActionSheet(ui::ActionSheet& sheet) {
    for (long i = 0; i < sheet.numberOfButtons(); ++i) LOG_INFO(sheet.buttonTitleAtIndex(i));
}

// Often the first caller to need the rows, in which case they are built here.
long KWPublicServiceProfileViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<long>(cellCollections().size());
}

long KWPublicServiceProfileViewController::numberOfRowsInSection(ui::TableView&, long section) {
    // The at call throws on a section out of range instead of reading past the end.
    return static_cast<long>(cellCollections().at(static_cast<size_t>(section)).size());
}

std::shared_ptr<ui::TableViewCell> KWPublicServiceProfileViewController::cellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    // Hands out the kept row itself, not a reused copy, so the switch state and installed taps
    // survive scrolling and reloads.
    auto& row = cellCollections().at(static_cast<size_t>(path.section)).at(static_cast<size_t>(path.row));
    // The rows answer taps through their own recognisers and buttons, so the table's selection
    // highlight would only get in the way.
    row->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return row;
}

std::optional<double> KWPublicServiceProfileViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                                    const ui::IndexPath& path) {
    const auto& row = cellCollections().at(static_cast<size_t>(path.section)).at(static_cast<size_t>(path.row));
    // The row set its own height when its text was set. A history row of 40 is raised to 44, while
    // a button row keeps its 58.
    return std::max(row->frame().height(), 44.0);
}

// The information section has no header; the buttons get a label without text, which sets them
// apart from the rows above.
std::shared_ptr<ui::View> KWPublicServiceProfileViewController::viewForHeaderInSection(ui::TableView&, long section) {
    if (section == 0) return nullptr;
    return std::make_shared<ui::Label>(gfx::Rect{0, 0, 100, 20});
}

/*
 * Lists the teachers held by ClassSelect and hands the chosen one to a delegate. A refresh has two
 * halves: InitArr asks ClassSelect to update its list, and refreshok redraws the table when the
 * "refreshother" notification arrives. No copy of the list is kept here, so each table callback
 * reads it again and must cope with it being absent or of another length.
 */
#include "app/views/TalkerTableViewController.h"

#include "app/frame/ClassSelect.h"
#include "app/frame/Helper.h"
#include "app/views/Common.h"
#include "app/views/TakerTableViewCell.h"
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
    // Shared by the three callbacks below, so none of them keeps the screen alive. Once it is
    // released, lock() gives null, the cast keeps it null and the callback does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    refreshToken_ = base::NotificationCenter::shared().observe("refreshother", nullptr, [weak](const base::Notification&) {
        // Table work belongs on the main thread, so the redraw is queued there whichever thread
        // posts. The screen is locked only when the queued block runs, as it may go away in
        // between.
        base::DispatchQueue::main()->async([weak] {
            if (auto self = std::static_pointer_cast<TalkerTableViewController>(weak.lock())) self->refreshok();
        });
    });
    auto back = Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(kBackTag);
    back->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TalkerTableViewController>(weak.lock())) self->BackToPre();
    });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    refresh_ = std::make_shared<ui::RefreshControl>();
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

// Reached from both viewWillAppear and the pull. Without a token the request is still made, with
// an empty string. The table is not touched here.
void TalkerTableViewController::InitArr() {
    ClassSelect::shareClassSelect().UpdateChatList(Helper::shareHelper().tokenId().value_or(""));
}

// Also runs after a refresh that no pull began; ending the spinner comes before the reload in
// either case.
void TalkerTableViewController::refreshok() {
    if (refresh_) refresh_->endRefreshing();
    tableView()->reloadData();
}

void TalkerTableViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

long TalkerTableViewController::numberOfRowsInSection(ui::TableView&, long) {
    auto teachers = ClassSelect::shareClassSelect().ChatArr();
    // No list yet counts as no rows.
    return teachers ? static_cast<long>(teachers->size()) : 0;
}

std::optional<double> TalkerTableViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // A tenth of the view's height: 48 in a view 480 high. cellForRowAtIndexPath builds its cells
    // with the same fraction, so change both together.
    return 0.1 * view()->bounds().height();
}

std::shared_ptr<ui::TableViewCell> TalkerTableViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                   const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<TakerTableViewCell>(table.dequeueReusableCell("Cell"));
    if (!cell) {
        const double h = 0.1 * view()->bounds().height();
        cell = std::make_shared<TakerTableViewCell>(ui::TableViewCellStyle::Value1, "Cell",
                                                    gfx::Rect{0, 0, view()->bounds().width(), h});
    }
    auto teachers = ClassSelect::shareClassSelect().ChatArr();
    // The list may have shrunk since the rows were counted, so the index is checked against the
    // list as it is now; a row past its end returns the cell without filling it.
    if (teachers && path.row < static_cast<long>(teachers->size()))
        cell->ShowWithMode((*teachers)[static_cast<size_t>(path.row)]);
    return cell;
}

// Pops first, without animation, and only then calls Talker, so the delegate acts with this screen
// already off the stack. A row that the current list no longer has is ignored, and if the delegate
// is gone the screen just closes.
void TalkerTableViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    auto teachers = ClassSelect::shareClassSelect().ChatArr();
    if (!teachers || path.row >= static_cast<long>(teachers->size())) return;
    // Copied by value, so what Talker receives depends neither on the list nor on this screen
    // surviving the pop.
    const TeacherMode teacher = (*teachers)[static_cast<size_t>(path.row)];
    // The delegate is taken before the pop: this screen may be released by it.
    auto delegate = delegate_.lock();
    if (auto nav = navigationController()) nav->popViewController(false);
    if (delegate) delegate->Talker(teacher);
}

}  // namespace app

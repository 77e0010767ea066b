/*
 * Shows conversations in a table and keeps it in step with the client's store, incoming messages
 * and the connection state. A full load reads the store on the refresh queue, passes the rows
 * through a hook, then hands them to the main queue, where conversations of a collection type are
 * folded into one row. A single received message takes a shorter path that moves, replaces or
 * inserts one row, unless more messages are still to come. The rows and their lookup index are
 * changed on the main thread, while the two type lists are also read from the refresh queue and so
 * sit behind a mutex. The methods at the end are defaults for subclasses to override.
 */
#include "messaging/kit/KWConversationListViewController.h"

#include <algorithm>

#include "messaging/client/KWIMClient.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/NavigationController.h"

namespace {

// Serves both as the bar's own frame height and as the section header height, so the two agree.
constexpr double kBarHeight = 40;

// Turns the types into a JSON array in the same order, the form the client calls here take: types
// 1 and 3 become [1,3].
base::Json typesJson(const std::vector<int>& types) {
    base::Json list = base::Json::array();
    for (int t : types) list.push_back(t);
    return list;
}

}  // namespace

// Only stores the types and subscribes. No rows are loaded until the view is about to appear or a
// notification asks for a refresh.
KWConversationListViewController::KWConversationListViewController(std::vector<int> displayConversationTypes,
                                                                   std::vector<int> collectionConversationTypes)
    : displayTypes_(std::move(displayConversationTypes)), collectionTypes_(std::move(collectionConversationTypes)) {
    kwinit();
}

// Subscribing happens at construction, before viewDidLoad has made the table and the bar. Handlers
// can therefore run while table_ and bar_ are still null, which is why the methods they reach test
// both.
void KWConversationListViewController::kwinit() {
    // The notifications hold the screen weakly: one that is gone is neither loaded nor updated.
    auto& center = base::NotificationCenter::shared();
    messageToken_ = center.observe(kKWKitDispatchMessageNotification, nullptr,
                                   [this](const base::Notification& n) { didReceiveMessageNotification(n); });
    statusToken_ = center.observe(kKWKitDispatchConnectionStatusChangedNotification, nullptr,
                                  [this](const base::Notification& n) { onConnectionStatusChangedNotification(n); });
    readToken_ = center.observe(kKWSetMessageHasReadNotification, nullptr,
                                [this](const base::Notification& n) { receiveMessageHasReadNotification(n); });
    keptToken_ = center.observe(kKWKeptNowhereChangedNotification, nullptr,
                                [this](const base::Notification&) { updateNetworkIndicator(false); });
}

// A read receipt changes how the rows of its conversation type show the user's own
// latest message, where receipts are on for that type: the list loads afresh.
void KWConversationListViewController::receiveMessageHasReadNotification(const base::Notification& n) {
    // The sign is tested before the cast to an unsigned type, as a negative value would otherwise
    // turn into a large, valid-looking type.
    const long long type = base::intValue(n.userInfo, "cType");
    if (type <= 0 || !KWIMClient::sharedKWIMClient()->getConversationMessageReceiptStatus(static_cast<uint32_t>(type)))
        return;
    refreshConversationTableViewIfNeeded();
}

// Replaces the list under the lock but starts no load; the new types take effect on the rows at
// the next refresh.
void KWConversationListViewController::setDisplayConversationTypes(std::vector<int> types) {
    std::lock_guard lock(typesMutex_);
    displayTypes_ = std::move(types);
}

void KWConversationListViewController::setCollectionConversationType(std::vector<int> types) {
    std::lock_guard lock(typesMutex_);
    collectionTypes_ = std::move(types);
}

// Returns a copy, so callers on the main thread or the refresh queue can walk it without holding
// the lock while a setter replaces the original.
std::vector<int> KWConversationListViewController::displayConversationTypeArray() const {
    std::lock_guard lock(typesMutex_);
    return displayTypes_;
}

std::vector<int> KWConversationListViewController::collectionConversationTypeArray() const {
    std::lock_guard lock(typesMutex_);
    return collectionTypes_;
}

// Works on a snapshot of the collection types, so the answer can differ between two calls if the
// setter runs in between.
bool KWConversationListViewController::isCollectionType(uint32_t type) const {
    auto types = collectionConversationTypeArray();
    return std::find(types.begin(), types.end(), static_cast<int>(type)) != types.end();
}

void KWConversationListViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The platform does not inset a scroll view under the bars, so the first row would
    // hide under the navigation bar: the list starts below it.
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    view()->setBackgroundColor(gfx::Color::white(1.0));
    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    table_->setAutoresizingMask(ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleWidth);
    // The table needs a shared pointer to this object, so the controller must already be owned by
    // a shared_ptr here. That holds once the view loads, but would not inside the constructor.
    auto self = std::dynamic_pointer_cast<KWConversationListViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    table_->setTableFooterView(std::make_shared<ui::View>());
    view()->addSubview(table_);
    // The bar is built once but not added to the view here. The table asks for it as its section
    // header, and later text changes go to this same object.
    bar_ = std::make_shared<KWNetworkIndicatorView>(KWKitUtility::localized("ConnectionIsNotReachable"));
    bar_->setBackgroundColor(gfx::Color::fromRGB(251, 232, 232));
    bar_->setFrame({0, 0, view()->bounds().width(), kBarHeight});
    // A first guess from the network status, used until updateNetworkIndicator decides from the
    // connection status and the state of the store.
    displayBar_ = KWIMClient::sharedKWIMClient()->getCurrentNetworkStatus() == 0;
}

void KWConversationListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    appear_ = true;
    // A store held by a full disk is tried again whenever the list is opened.
    KWIMClient::sharedKWIMClient()->retryHeldStore();
    // No table reload is asked for, because the refresh on the next line reloads the table when
    // its rows arrive.
    updateNetworkIndicator(false);
    refreshConversationTableViewIfNeeded();
}

// Clearing appear_ makes received messages skip the row updates. Rows may then fall behind the
// store, and the refresh in viewWillAppear brings them up to date.
void KWConversationListViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    appear_ = false;
    if (table_) table_->setEditing(false);
    resetConversationListBackgroundViewIfNeeded();
}

// ---- loading ----

void KWConversationListViewController::refreshConversationTableViewIfNeeded() {
    needRefreshAfterAllMessageReceived_ = false;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    KWIM::refreshConversationListQueue()->async([weak] {
        auto self = std::static_pointer_cast<KWConversationListViewController>(weak.lock());
        if (!self) return;
        auto client = KWIMClient::sharedKWIMClient();
        const int status = client->getConnectionStatus();
        self->needRefreshAfterAllMessageReceived_ = false;
        const auto types = self->displayConversationTypeArray();
        // With no types to display the load stops before the main queue hop, so the rows already
        // on show stay as they are.
        if (types.empty()) return;
        std::vector<std::shared_ptr<KWConversationModel>> rows;
        // When signed out the store is not read and rows stays empty. It is still passed on, so
        // unless the hook adds rows the old list is cleared and the empty cover appears.
        if (status != KWConnectionStatusSignOut) {
            if (auto list = client->getConversationList(typesJson(types)))
                for (const auto& c : *list) rows.push_back(KWConversationModel::fromConversation(*c));
        }
        // This hook runs on the refresh queue, before folding, so an override sees one row per
        // conversation and must not touch views or rows_ from here.
        rows = self->willReloadTableData(std::move(rows));
        base::DispatchQueue::main()->async([weak, rows = std::move(rows)]() mutable {
            if (auto self = std::static_pointer_cast<KWConversationListViewController>(weak.lock()))
                self->applyLoadedRows(std::move(rows));
        });
    });
}

void KWConversationListViewController::applyLoadedRows(std::vector<std::shared_ptr<KWConversationModel>> rows) {
    base::checkMainThread();
    rows_ = std::move(rows);
    // Folding must come before indexing: it marks the collection rows, which indexRows leaves out,
    // and drops rows the index would otherwise point to.
    sortConversationListDataSource();
    indexRows();
    if (!rows_.empty())
        resetConversationListBackgroundViewIfNeeded();
    else
        showEmptyConversationView();
    if (table_) table_->reloadData();
}

// Folds the rows of each collection type into one, which keeps the place and content of the
// foremost, carries the summed unread count, and is pinned if one of them was. With rows A1, B1,
// A2 unread 2, 5 and 3 and type A collected, the result is A1 with 5 unread, then B1. A type
// listed twice does no harm, as the second pass folds a single row into itself.
void KWConversationListViewController::sortConversationListDataSource() {
    base::checkMainThread();
    for (int type : collectionConversationTypeArray()) {
        int64_t unread = 0;
        bool top = false;
        std::shared_ptr<KWConversationModel> first;
        size_t firstIndex = 0;
        // Walking from the back keeps the indexes still to be visited valid after an erase. The
        // last match met is the foremost row, so first and firstIndex end up on it.
        for (size_t i = rows_.size(); i-- > 0;) {
            if (rows_[i]->conversationType != static_cast<uint32_t>(type)) continue;
            unread += rows_[i]->unreadMessageCount;
            top = top || rows_[i]->isTop;
            first = rows_[i];
            firstIndex = i;
            rows_.erase(rows_.begin() + static_cast<long>(i));
        }
        if (!first) continue;
        first->conversationModelType = KW_CONVERSATION_MODEL_TYPE_COLLECTION;
        first->unreadMessageCount = unread;
        first->isTop = top;
        // Every erased row of this type stood at or behind firstIndex, so that index still marks
        // the right place, at most one past the end.
        rows_.insert(rows_.begin() + static_cast<long>(firstIndex), first);
    }
}

// Adds up the unread counts of all conversations of the type as the store has them now; a failed
// list read counts as 0.
int64_t KWConversationListViewController::getUnreadMsgCountFromDataBaseWithConversationType(uint32_t type) {
    int64_t sum = 0;
    if (auto list = KWIMClient::sharedKWIMClient()->getConversationList(typesJson({static_cast<int>(type)})))
        for (const auto& c : *list) sum += c->unreadMessageCount;
    return sum;
}

// Hands out a reference to the live rows. It is for use on the main thread, and its contents
// change with the next load, message or deletion.
const std::vector<std::shared_ptr<KWConversationModel>>& KWConversationListViewController::conversationListDataSource()
    const {
    base::checkMainThread();
    return rows_;
}

// ---- received messages ----

void KWConversationListViewController::didReceiveMessageNotification(const base::Notification& n) {
    auto message = std::static_pointer_cast<KWMessage>(n.object);
    const int left = static_cast<int>(base::intValue(n.userInfo, "left"));
    // Off screen no row is touched; the unread hook is still called, once the last message of a
    // run is in.
    if (!appear_) {
        if (left == 0) notifyUpdateUnreadMessageCount();
        return;
    }
    if (!message) return;
    const auto types = displayConversationTypeArray();
    // A type listed twice still acts once.
    if (std::find(types.begin(), types.end(), static_cast<int>(message->conversationType)) == types.end()) return;
    if (left > 0) {
        needRefreshAfterAllMessageReceived_ = true;
        return;
    }
    if (needRefreshAfterAllMessageReceived_) {
        refreshConversationTableViewIfNeeded();
    } else if (message->content && (message->content->flags() & kKWPersistentStored) != 0) {
        updateTableCellWithReceivedMessage(*message);
        resetConversationListBackgroundViewIfNeeded();
    }
    notifyUpdateUnreadMessageCount();
}

// Builds the model from the stored conversation rather than from the message, so unread count and
// pinning come from the store. Only the row change is posted to the main queue, where rows_ may be
// used.
void KWConversationListViewController::updateTableCellWithReceivedMessage(const KWMessage& message) {
    auto conversation = KWIMClient::sharedKWIMClient()->getConversation(message.conversationType, message.targetId);
    if (!conversation) return;
    auto model = KWConversationModel::fromConversation(*conversation);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, model] {
        if (auto self = std::static_pointer_cast<KWConversationListViewController>(weak.lock()))
            self->refreshConversationTableViewWithConversationModel(model);
    });
}

// Finds the row a fresh model belongs to and updates it, or inserts a new one. Collection types
// are matched by type alone, other rows by type and target.
void KWConversationListViewController::refreshConversationTableViewWithConversationModel(
    std::shared_ptr<KWConversationModel> model) {
    base::checkMainThread();
    if (isCollectionType(model->conversationType)) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            auto& row = rows_[i];
            if (row->conversationModelType != KW_CONVERSATION_MODEL_TYPE_COLLECTION ||
                row->conversationType != model->conversationType)
                continue;
            // The collection row object stays and takes on the target, message and time of the
            // conversation that just changed. The model's unread count covers one conversation, so
            // the total for the type is summed again from the store.
            row->targetId = model->targetId;
            row->lastestMessage = model->lastestMessage;
            row->sentTime = model->sentTime;
            row->unreadMessageCount = getUnreadMsgCountFromDataBaseWithConversationType(model->conversationType);
            reloadRowsForReceivedMessage(i, row);
            return;
        }
        model->conversationModelType = KW_CONVERSATION_MODEL_TYPE_COLLECTION;
        insertRowsForReceivedMessageWithConversationModel(model);
        return;
    }
    if (const size_t i = plainRowIndex(model->conversationType, model->targetId); i < rows_.size()) {
        reloadRowsForReceivedMessage(i, model);
        return;
    }
    // Inside an opened collection the last row's type stands for the type of the whole list, so a
    // new conversation of another type is not added. An empty list has nothing to compare with and
    // accepts the model.
    if (isEnteredToCollectionViewController && !rows_.empty() &&
        rows_.back()->conversationType != model->conversationType)
        return;
    insertRowsForReceivedMessageWithConversationModel(model);
}

// Keeps a missing target apart from an empty one: type 3 gives "3" without a target, "3:" with an
// empty one and "3:abc" with target abc.
std::string KWConversationListViewController::rowKey(uint32_t type, const std::optional<std::string>& targetId) {
    return std::to_string(type) + (targetId ? ":" + *targetId : std::string());
}

// Rebuilds the index of rows that are not collections. It holds raw pointers and owns nothing;
// rows_ keeps the models alive.
void KWConversationListViewController::indexRows() {
    plainRows_.clear();
    for (const auto& row : rows_)
        if (row->conversationModelType != KW_CONVERSATION_MODEL_TYPE_COLLECTION)
            plainRows_[rowKey(row->conversationType, row->targetId)] = row.get();
}

// Returns the row's position, or rows_.size() when there is none, which callers must test for. The
// index may still hold an entry for a deleted row, so its pointer is compared but never
// dereferenced, and the row found must also match type and target. Otherwise a plain scan decides.
size_t KWConversationListViewController::plainRowIndex(uint32_t type,
                                                       const std::optional<std::string>& targetId) const {
    if (auto it = plainRows_.find(rowKey(type, targetId)); it != plainRows_.end()) {
        const auto at =
            std::find_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row.get() == it->second; });
        if (at != rows_.end() && (*at)->conversationType == type && (*at)->targetId == targetId)
            return static_cast<size_t>(at - rows_.begin());
    }
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->conversationType == type && rows_[i]->targetId == targetId) return i;
    return rows_.size();
}

// Gives the insertion place for a row not yet in the list: 0 for a pinned one, otherwise just
// behind the leading pinned rows. With two pinned rows in front, an unpinned one goes to index 2.
size_t KWConversationListViewController::targetIndexFor(const KWConversationModel& model) const {
    if (model.isTop) return 0;
    size_t tops = 0;
    while (tops < rows_.size() && rows_[tops]->isTop) ++tops;
    return tops;
}

// Moves the row at oldIndex to its new place and puts the model there, first in rows_ and then in
// the table. For rows P, A, B, C with P pinned and C updated, pinned is 1, and swapping from index
// 3 down to 1 gives P, C, A, B.
void KWConversationListViewController::reloadRowsForReceivedMessage(size_t oldIndex,
                                                                    std::shared_ptr<KWConversationModel> model) {
    base::checkMainThread();
    // Where the row goes among the others: the top, or after the pinned rows.
    size_t pinned = 0;
    for (size_t i = 0; i < rows_.size() && !model->isTop; ++i) {
        // The old row is left out, since target is its place once it has been lifted from the
        // list. If the first of two pinned rows becomes unpinned, one pinned row is counted and it
        // lands at index 1, not 2.
        if (i == oldIndex) continue;
        if (!rows_[i]->isTop) break;
        ++pinned;
    }
    const size_t target = model->isTop ? 0 : pinned;
    // Only the rows between the two places shift, each by one, the old row swapped
    // along to the target (a swap touches no count of references).
    for (size_t i = oldIndex; i > target; --i) rows_[i].swap(rows_[i - 1]);
    for (size_t i = oldIndex; i < target; ++i) rows_[i].swap(rows_[i + 1]);
    rows_[target] = std::move(model);
    const auto& row = rows_[target];
    // The key may still lead to the model just replaced, so it is pointed at the new one.
    if (row->conversationModelType != KW_CONVERSATION_MODEL_TYPE_COLLECTION)
        plainRows_[rowKey(row->conversationType, row->targetId)] = row.get();
    if (!table_) return;
    const auto to = ui::IndexPath::forRow(static_cast<long>(target), 0);
    // The move is issued before the reload because the reload names the row by its new position.
    if (target != oldIndex) table_->moveRowAtIndexPath(ui::IndexPath::forRow(static_cast<long>(oldIndex), 0), to);
    table_->beginUpdates();
    table_->reloadRowsAtIndexPaths(
        {to}, target != oldIndex ? ui::TableViewRowAnimation::Automatic : ui::TableViewRowAnimation::None);
    table_->endUpdates();
}

void KWConversationListViewController::insertRowsForReceivedMessageWithConversationModel(
    std::shared_ptr<KWConversationModel> model) {
    base::checkMainThread();
    const size_t target = targetIndexFor(*model);
    // The row goes into rows_ before the table hears of it, because the table asks
    // numberOfRowsInSection for the new count during the update.
    rows_.insert(rows_.begin() + static_cast<long>(target), model);
    if (model->conversationModelType != KW_CONVERSATION_MODEL_TYPE_COLLECTION)
        plainRows_[rowKey(model->conversationType, model->targetId)] = model.get();
    if (!table_) return;
    table_->beginUpdates();
    table_->insertRowsAtIndexPaths({ui::IndexPath::forRow(static_cast<long>(target), 0)},
                                   ui::TableViewRowAnimation::Automatic);
    table_->endUpdates();
}

// ---- connection ----

void KWConversationListViewController::onConnectionStatusChangedNotification(const base::Notification&) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        if (auto self = std::static_pointer_cast<KWConversationListViewController>(weak.lock())) {
            self->updateNetworkIndicator(true);
            self->updateConnectionStatusOnNavigatorBar();
        }
    });
}

void KWConversationListViewController::updateConnectionStatusOnNavigatorBar() {
    base::checkMainThread();
    // An opened collection leaves the title alone, as does a list with the option switched off.
    if (isEnteredToCollectionViewController || !showConnectingStatusOnNavigatorBar) return;
    if (KWIMClient::sharedKWIMClient()->getConnectionStatus() == KWConnectionStatusConnecting)
        showConnectingView();
    else
        hideConnectingView();
}

void KWConversationListViewController::showConnectingView() {
    base::checkMainThread();
    constexpr double kWidth = 200, kHeight = 44;
    auto title = std::make_shared<ui::View>(gfx::Rect{0, 0, kWidth, kHeight});
    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    spinner->startAnimating();
    const std::string text = KWKitUtility::localized("Connecting...");
    const gfx::Font font = gfx::Font::systemFont(16);
    // The text is measured first because both the spinner's start and the label's frame are worked
    // out from its size.
    const gfx::Size textSize = gfx::TextLayout::boundingSize(
        text, font, {kWidth, 2000},
        gfx::kUsesLineFragmentOrigin | gfx::kUsesFontLeading | gfx::kTruncatesLastVisibleLine);
    const gfx::Size spin = spinner->frame().size;
    const double spinX = (kWidth - (textSize.width + spin.width + 3)) * 0.5;
    spinner->setFrame({spinX, (kHeight - spin.height) * 0.5, spin.width, spin.height});
    auto label = std::make_shared<ui::Label>(
        gfx::Rect{spinX + spin.width + 14, (kHeight - textSize.height) * 0.5, textSize.width, textSize.height});
    label->setText(text);
    label->setFont(font);
    label->setTextColor(gfx::Color::white(1.0));
    title->addSubview(spinner);
    title->addSubview(label);
    // Within a tab bar controller the title is set on that controller's navigation item instead of
    // this screen's own.
    if (auto tabs = tabBarController())
        tabs->navigationItem().setTitleView(title);
    else
        navigationItem().setTitleView(title);
}

// Sets the bar's text and displayBar_ from the connection and the store. The header's height
// follows displayBar_ only when the table asks again, so callers pass true unless a reload comes
// anyway or can wait.
void KWConversationListViewController::updateNetworkIndicator(bool reload) {
    base::checkMainThread();
    const auto client = KWIMClient::sharedKWIMClient();
    const int status = client->getConnectionStatus();
    // While connecting, the bar keeps its last state, so it does not flicker between an outage and
    // the outcome of the attempt.
    if (status == KWConnectionStatusConnecting) return;
    // A store held by a full disk is no network outage: the bar says what it is, and,
    // once what she makes meanwhile can be kept nowhere, that it will not outlive the
    // application's end.
    const bool held = client->storeHeld();
    const auto [messages, drafts] = client->notKeptCounts();
    const char* full = messages + drafts > 0 ? "StorageIsFullNotKept" : "StorageIsFull";
    // A held store shows the bar even when the connection is up, and its text wins over the outage
    // text. With 2 messages and 0 drafts not kept, the text is "StorageIsFullNotKept"; with
    // neither, "StorageIsFull".
    if (held || status == KWConnectionStatusUnknown || status == KWConnectionStatusNetworkUnavailable ||
        status == KWConnectionStatusUnconnected) {
        displayBar_ = true;
        if (bar_)
            bar_->networkUnreachableDescriptionLabel()->setText(
                KWKitUtility::localized(held ? full : "ConnectionIsNotReachable"));
    } else {
        if (bar_) bar_->removeFromSuperview();
        displayBar_ = false;
    }
    if (reload && table_) table_->reloadData();
}

// ---- empty cover ----

void KWConversationListViewController::showEmptyConversationView() {
    base::checkMainThread();
    if (!isViewLoaded()) return;
    auto picture = std::make_shared<ui::ImageView>(KWKitUtility::imageNamed("no_message_img", "Kestwin.bundle"));
    // An earlier cover is taken down first, so repeated empty loads do not stack covers on top of
    // one another.
    if (emptyView_) emptyView_->removeFromSuperview();
    const auto bounds = view()->bounds();
    emptyView_ = std::make_shared<ui::View>(gfx::Rect{0, 0, bounds.width(), bounds.height()});
    const auto size = picture->frame().size;
    picture->setFrame(
        {(bounds.width() - size.width) * 0.5, (bounds.height() - size.height) * 0.5, size.width, size.height});
    emptyView_->addSubview(picture);
    view()->addSubview(emptyView_);
}

// Takes the cover down in a later turn of the main queue, so it can be called without being on the
// main thread. The cover is looked up when the block runs, and nothing happens if there is none.
void KWConversationListViewController::resetConversationListBackgroundViewIfNeeded() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        auto self = std::static_pointer_cast<KWConversationListViewController>(weak.lock());
        if (!self || !self->emptyView_) return;
        self->emptyView_->removeFromSuperview();
        self->emptyView_.reset();
    });
}

// ---- table ----

long KWConversationListViewController::numberOfRowsInSection(ui::TableView&, long) {
    base::checkMainThread();
    return static_cast<long>(rows_.size());
}

// Customized rows get their cell from the subclass hook; the others use a reusable conversation
// cell. A row index outside rows_ makes at() throw.
std::shared_ptr<ui::TableViewCell> KWConversationListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                           const ui::IndexPath& path) {
    base::checkMainThread();
    const auto& model = rows_.at(static_cast<size_t>(path.row));
    if (model->conversationModelType == KW_CONVERSATION_MODEL_TYPE_CUSTOMIZATION) {
        auto cell = kwConversationListTableViewCell(table, path);
        // The hook may return null, as the default does; a bare cell then stands in so the table
        // still gets one.
        if (!cell) cell = std::make_shared<ui::TableViewCell>();
        willDisplayConversationTableCell(*cell, path);
        // Set after the display hook here, so a selection style chosen in the hook does not last.
        // For conversation cells below, the hook runs last and its choice stays.
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
        return cell;
    }
    auto cell =
        std::dynamic_pointer_cast<KWConversationCell>(table.dequeueReusableCell(KWConversationCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<KWConversationCell>();
    cell->delegate = std::dynamic_pointer_cast<KWConversationListViewController>(shared_from_this());
    // The status answer may arrive after the cell is gone, so the callback holds it weakly, while
    // the model is held strongly to compare identities.
    std::weak_ptr<ui::View> weakCell = cell->weak_from_this();
    KWIMClient::sharedKWIMClient()->getConversationNotificationStatus(
        model->conversationType, model->targetId,
        [weakCell, model](int status) {
            auto apply = [weakCell, model, status] {
                auto c = std::static_pointer_cast<KWConversationCell>(weakCell.lock());
                if (!c || (status != 0 && status != 1)) return;
                // A late answer finds the cell showing its row and shows the mark at once;
                // a cell since given another row keeps that row's mark.
                if (c->model() && c->model() != model) return;
                c->setNotificationEnabled(status == 1);
            };
            // A status the store holds is answered at once, here: it shows with this configuration.
            if (base::RunLoop::main().isMainThread())
                apply();
            else
                base::DispatchQueue::main()->async(apply);
        },
        [](int) {});
    cell->topCellBackgroundColor = topCellBackgroundColor;
    cell->cellBackgroundColor = cellBackgroundColor;
    cell->setDataModel(model);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    willDisplayConversationTableCell(*cell, path);
    return cell;
}

// Must sort rows as cellForRowAtIndexPath does: customized rows take the hook's height, the rest
// the configured portrait height plus a fixed 21.
std::optional<double> KWConversationListViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& path) {
    const auto& model = rows_.at(static_cast<size_t>(path.row));
    if (model->conversationModelType == KW_CONVERSATION_MODEL_TYPE_CUSTOMIZATION)
        return kwConversationListTableViewHeight(table, path);
    return KWIM::sharedKWIM()->globalConversationPortraitSize().height + 21;
}

// Uses the same condition as viewForHeaderInSection; if they differed, there would be an empty gap
// or a bar with no height.
std::optional<double> KWConversationListViewController::heightForHeaderInSection(ui::TableView&, long) {
    return isShowNetworkIndicatorView && displayBar_ ? kBarHeight : 0.0;
}

std::shared_ptr<ui::View> KWConversationListViewController::viewForHeaderInSection(ui::TableView&, long) {
    return isShowNetworkIndicatorView && displayBar_ ? bar_ : nullptr;
}

void KWConversationListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    base::checkMainThread();
    if (rows_.empty()) return;
    const auto& model = rows_.at(static_cast<size_t>(path.row));
    onSelectedTableRow(model->conversationModelType, model, path);
}

// Deletes a row from the client's store, rows_ and the table. A collection row clears every
// conversation of its type, a plain row just its own.
void KWConversationListViewController::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                                          const ui::IndexPath& path) {
    base::checkMainThread();
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    // Copied rather than referenced, because the row is erased below and the model is still passed
    // to didDeleteConversationCell.
    auto model = rows_.at(static_cast<size_t>(path.row));
    auto client = KWIMClient::sharedKWIMClient();
    if (model->conversationModelType == KW_CONVERSATION_MODEL_TYPE_CUSTOMIZATION) {
        // For customized rows nothing is removed here: an override must erase the row and update
        // the table itself.
        kwConversationListTableViewCommitDelete(table, path);
    } else {
        if (model->conversationModelType == KW_CONVERSATION_MODEL_TYPE_COLLECTION)
            client->clearConversations(chat_, typesJson({static_cast<int>(model->conversationType)}));
        else
            client->removeConversation(chat_, model->conversationType, model->targetId);
        rows_.erase(rows_.begin() + path.row);
        table.deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
    }
    didDeleteConversationCell(model);
    if (rows_.empty()) {
        // An opened collection with no rows left closes itself; the main list stays and shows the
        // empty cover.
        if (isEnteredToCollectionViewController) {
            if (auto nav = navigationController()) nav->popViewController(true);
        } else {
            showEmptyConversationView();
        }
    }
    notifyUpdateUnreadMessageCount();
}

// ---- hooks ----

void KWConversationListViewController::onSelectedTableRow(unsigned, std::shared_ptr<KWConversationModel>,
                                                          const ui::IndexPath&) {}

// An override may filter, add or reorder rows; what it returns becomes the list, before collection
// types are folded. It is called on the refresh queue.
std::vector<std::shared_ptr<KWConversationModel>> KWConversationListViewController::willReloadTableData(
    std::vector<std::shared_ptr<KWConversationModel>> rows) {
    return rows;
}

void KWConversationListViewController::willDisplayConversationTableCell(ui::TableViewCell&, const ui::IndexPath&) {}

// Called after the deletion step, so for plain and collection rows the model is no longer in
// rows_.
void KWConversationListViewController::didDeleteConversationCell(std::shared_ptr<KWConversationModel>) {}

// Called after deletions on the main thread, and after received messages on whatever thread
// delivers the notification, so an override that touches views must switch to the main queue
// itself.
void KWConversationListViewController::notifyUpdateUnreadMessageCount() {}

std::shared_ptr<ui::TableViewCell> KWConversationListViewController::kwConversationListTableViewCell(
    ui::TableView&, const ui::IndexPath&) {
    return nullptr;
}

double KWConversationListViewController::kwConversationListTableViewHeight(ui::TableView&, const ui::IndexPath&) {
    return 64.5;
}

void KWConversationListViewController::kwConversationListTableViewCommitDelete(ui::TableView&, const ui::IndexPath&) {}

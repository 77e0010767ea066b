// KWConversationListViewController: the kit's conversation list. One plain table of
// the stored conversations of the displayed types, in the client's order (top
// conversations first, newest activity first), with the collection types folded into
// one row per type where their first member stood. A received message moves its row
// to the first place after the leading top rows (or to the very top when it is top),
// inserts a row when there is none, and a batch of messages is loaded once, at its
// last message. The bar under the title shows while the connection is lost. An
// application subclasses it, chooses the types and overrides the hooks.
//
// Threads: the notifications arrive where they are posted (received messages on the
// engine's delivery thread); full loads read the store on the kit's refresh queue; the
// rows and the table are touched only on the main queue.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "messaging/client/KWChatSession.h"
#include "messaging/client/KWMessage.h"
#include "messaging/kit/KWConversationCell.h"
#include "messaging/kit/KWConversationModel.h"
#include "messaging/kit/KWNetworkIndicatorView.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class KWConversationListViewController : public ui::ViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate,
                                         public KWConversationCellDelegate {
public:
    KWConversationListViewController(std::vector<int> displayConversationTypes,
                                     std::vector<int> collectionConversationTypes);
    KWConversationListViewController() : KWConversationListViewController({}, {}) {}
    std::string className() const override { return "KWConversationListViewController"; }
    // Her chat session, handed by whoever opens the list (the home screen): what the list
    // removes is hers, and so are the chats it opens.
    void setChatSession(std::shared_ptr<KWChatSession> chat) { chat_ = std::move(chat); }
    const std::shared_ptr<KWChatSession>& chat() const { return chat_; }

    void setDisplayConversationTypes(std::vector<int> types);
    void setCollectionConversationType(std::vector<int> types);
    std::vector<int> displayConversationTypeArray() const;
    std::vector<int> collectionConversationTypeArray() const;

    // Main queue only, as are the table's methods and the operations below but those
    // marked "any thread"; the rows, the table's methods and those operations stop the
    // process when called on another thread.
    const std::vector<std::shared_ptr<KWConversationModel>>& conversationListDataSource() const;
    const std::shared_ptr<ui::TableView>& conversationListTableView() const { return table_; }
    const std::shared_ptr<KWNetworkIndicatorView>& networkIndicatorView() const { return bar_; }
    const std::shared_ptr<ui::View>& emptyConversationView() const { return emptyView_; }
    bool isDisplayNetworkIndicatorView() const { return displayBar_; }
    bool isShowNetworkIndicatorView = true;
    // While connecting, the title shows "Connecting..." beside a spinner.
    bool showConnectingStatusOnNavigatorBar = false;
    bool isEnteredToCollectionViewController = false;
    bool isConverstaionListAppear() const { return appear_.load(); }
    gfx::Color cellBackgroundColor = gfx::Color::white(1.0);
    gfx::Color topCellBackgroundColor = gfx::Color::fromRGB(242, 250, 255);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- hooks -------------------------------------------------------------------------
    virtual void onSelectedTableRow(unsigned modelType, std::shared_ptr<KWConversationModel> model,
                                    const ui::IndexPath& path);
    // On the refresh queue, at every load; what it returns becomes the rows.
    virtual std::vector<std::shared_ptr<KWConversationModel>> willReloadTableData(
        std::vector<std::shared_ptr<KWConversationModel>> rows);
    virtual void willDisplayConversationTableCell(ui::TableViewCell& cell, const ui::IndexPath& path);
    virtual void didDeleteConversationCell(std::shared_ptr<KWConversationModel> model);
    // Possibly on the thread that delivered a message.
    virtual void notifyUpdateUnreadMessageCount();
    virtual std::shared_ptr<ui::TableViewCell> kwConversationListTableViewCell(ui::TableView& table,
                                                                               const ui::IndexPath& path);
    virtual double kwConversationListTableViewHeight(ui::TableView& table, const ui::IndexPath& path);
    virtual void kwConversationListTableViewCommitDelete(ui::TableView& table, const ui::IndexPath& path);
    // Called when connecting ends, so that a subclass puts its own title view back; the
    // screen never takes the connecting view away itself.
    virtual void setNavigationItemTitleView() {}

    // --- operations --------------------------------------------------------------------
    // Any thread: the rows are loaded on the refresh queue and applied on the main queue.
    void refreshConversationTableViewIfNeeded();
    void sortConversationListDataSource();
    void showEmptyConversationView();
    // Any thread: the empty cover goes away on the main queue.
    void resetConversationListBackgroundViewIfNeeded();
    void updateNetworkIndicator(bool reload);
    void updateConnectionStatusOnNavigatorBar();
    // A 200 x 44 title view: the spinner and the text centred together.
    void showConnectingView();
    void hideConnectingView() { setNavigationItemTitleView(); }
    // Any thread: a read of the store.
    int64_t getUnreadMsgCountFromDataBaseWithConversationType(uint32_t type);

    // --- table -------------------------------------------------------------------------
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    bool canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    void commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    // Called by the notifications; public for subclasses.
    void didReceiveMessageNotification(const base::Notification& n);
    void onConnectionStatusChangedNotification(const base::Notification& n);
    void receiveMessageHasReadNotification(const base::Notification& n);

private:
    std::shared_ptr<KWChatSession> chat_;
    void kwinit();
    void applyLoadedRows(std::vector<std::shared_ptr<KWConversationModel>> rows);
    void updateTableCellWithReceivedMessage(const KWMessage& message);
    void refreshConversationTableViewWithConversationModel(std::shared_ptr<KWConversationModel> model);
    void reloadRowsForReceivedMessage(size_t oldIndex, std::shared_ptr<KWConversationModel> model);
    void insertRowsForReceivedMessageWithConversationModel(std::shared_ptr<KWConversationModel> model);
    size_t targetIndexFor(const KWConversationModel& model) const;
    bool isCollectionType(uint32_t type) const;
    // The index of the plain row of that conversation, or rows_.size() when none.
    size_t plainRowIndex(uint32_t type, const std::optional<std::string>& targetId) const;
    static std::string rowKey(uint32_t type, const std::optional<std::string>& targetId);
    void indexRows();

    mutable std::mutex typesMutex_;
    std::vector<int> displayTypes_, collectionTypes_;
    std::vector<std::shared_ptr<KWConversationModel>> rows_;
    // The plain rows' models by conversation, so that a received message finds its row
    // by comparing pointers rather than every row's target; an entry whose model has
    // left the rows sends the search through the rows' targets.
    std::unordered_map<std::string, const KWConversationModel*> plainRows_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<KWNetworkIndicatorView> bar_;
    std::shared_ptr<ui::View> emptyView_;
    bool displayBar_ = false;
    std::atomic<bool> appear_{false};
    std::atomic<bool> needRefreshAfterAllMessageReceived_{false};
    base::NotificationCenter::Token messageToken_, statusToken_, readToken_, keptToken_;
};

// KWPublicServiceProfileViewController: the profile of one public-service account: a
// header (portrait, name, account number), a section of the rows its fields call for
// (introduction, owner, telephone, business scope, new-message notices when
// followed, history) and a section of buttons: follow ("Attention") or enter, and
// unfollow when followed and not global. Follow and unfollow go to the server behind
// the kit's overlay; unfollowing from the account's own chat goes back to the root.
//
// The caller sets the profile and fromConversation before showing it; pushed on a
// navigation controller. Main thread only; the client's answers come back through the
// main queue holding the screen weakly.
#pragma once

#include <memory>
#include <vector>

#include "messaging/client/KWChatSession.h"
#include "messaging/publicservice/KWPublicServiceProfileCells.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableViewController.h"

class KWPublicServiceProfileViewController : public ui::TableViewController,
                                             public KWPublicServiceProfileViewUrlDelegate,
                                             public KWPublicServiceProfileActionDelegate,
                                             public ui::ActionSheetDelegate {
public:
    using Sections = std::vector<std::vector<std::shared_ptr<KWPublicServiceProfileCell>>>;

    KWPublicServiceProfileViewController();
    std::string className() const override { return "KWPublicServiceProfileViewController"; }
    // The chat session it opens in, handed by its opener: the account's chat it enters is hers.
    void setChatSession(std::shared_ptr<KWChatSession> chat) { chat_ = std::move(chat); }

    const std::shared_ptr<KWPublicServiceProfile>& serviceProfile() const { return serviceProfile_; }
    // Keeps the profile, makes a new header and takes the name as the title.
    void setServiceProfile(std::shared_ptr<KWPublicServiceProfile> profile);
    long long portraitStyle = 0;
    bool fromConversation = false;
    // Built from the profile on first use; reset() has it rebuilt.
    Sections& cellCollections();
    void resetCellCollections() { cellCollections_.reset(); }
    std::shared_ptr<KWPublicServiceProfileActionCell> actionCell;
    std::shared_ptr<KWPublicServiceProfileRcvdMsgCell> rcvdMsgCell;

    std::shared_ptr<ui::View> getTableViewHeader();
    void subscribePublicService();
    void unsubscribePublicService();
    void enterPublicServiceConversation();
    void gotoUrl(const std::string& url) override;
    void onAction() override {}
    void onOptionButtonPressed();

    void viewWillAppear(bool animated) override;
    void loadView() override;
    long numberOfSectionsInTableView(ui::TableView&) override;
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 20; }
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long section) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet&, long index) override;
    void willPresentActionSheet(ui::ActionSheet& sheet) override;

private:
    std::shared_ptr<KWChatSession> chat_;
    // Follow (true) or unfollow behind the overlay.
    void changeFollow(bool follow);
    void refresh();

    std::shared_ptr<KWPublicServiceProfile> serviceProfile_;
    std::optional<Sections> cellCollections_;
};

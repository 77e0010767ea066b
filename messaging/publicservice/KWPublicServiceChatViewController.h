// KWPublicServiceChatViewController: the chat screen of a public-service account
// (conversation type 7 or 8): the kit's chat screen whose input bar shows the
// account's menu, which tells the account "entry" each time it loads, sends the
// command of a chosen menu item (opening a view item's page first), shows the
// account's articles in their cards and opens a tapped article's page. Its right
// button opens the account's profile.
//
// Made by the profile screen or the conversation list and pushed on a navigation
// controller; main thread only (the command sends answer nowhere).
#pragma once

#include "messaging/chat/KWConversationViewController.h"
#include "messaging/publicservice/KWPublicServiceMessageCellDelegate.h"

class KWPublicServiceChatViewController : public KWConversationViewController,
                                          public KWPublicServiceMessageCellDelegate {
public:
    using KWConversationViewController::KWConversationViewController;
    std::string className() const override { return "KWPublicServiceChatViewController"; }

    void viewDidLoad() override;
    void leftBarButtonItemPressed() override;
    void rightBarButtonItemClicked() override;
    void onPublicServiceMenuItemSelected(const std::shared_ptr<const KWPublicServiceMenuItem>& item) override;
    // The article cards, with this screen as their delegate.
    std::shared_ptr<ui::CollectionViewCell> kwConversationCollectionViewCellForItem(ui::CollectionView& view,
                                                                                    const ui::IndexPath& path) override;
    gfx::Size kwConversationCollectionViewSizeForItem(ui::CollectionView& view, const ui::IndexPath& path) override;

    // An article's address tapped in a card: its page, on the window's root navigation.
    void didTapUrlInPublicServiceMessageCell(const std::string& url,
                                             const std::shared_ptr<KWMessageModel>& model) override;
    void didTapImageTxtMsgCell(const std::string& url, const std::shared_ptr<ui::ViewController>& page);
};

/*
 * Extends the conversation screen for public-service accounts with article cards, the account's
 * menu and the way to its profile. Content classes decide which card is used, and the cell method
 * and the size method must decide alike, or a card gets another's height; the rest goes to the
 * base class. Menu choices and taps on articles get their page from the client and push it, and a
 * menu choice can also send a command to the account.
 */
#include "messaging/publicservice/KWPublicServiceChatViewController.h"

#include "messaging/chat/KWBackBarButtonItem.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/publicservice/KWPublicServiceCommandMessage.h"
#include "messaging/publicservice/KWPublicServiceImgTxtMsgCell.h"
#include "messaging/publicservice/KWPublicServiceMultiImgTxtCell.h"
#include "messaging/publicservice/KWPublicServiceProfileViewController.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

void KWPublicServiceChatViewController::viewDidLoad() {
    // Before the chat screen lays out the stored history, which may hold articles.
    registerClass(KWPublicServiceMultiImgTxtCell::kIdentifier,
                  [] { return std::make_shared<KWPublicServiceMultiImgTxtCell>(); });
    registerClass(KWPublicServiceImgTxtMsgCell::kIdentifier,
                  [] { return std::make_shared<KWPublicServiceImgTxtMsgCell>(); });
    KWConversationViewController::viewDidLoad();
    notifyUpdateUnreadMessageCount();
    // Only without displayConversationTypeArray does the screen put in its own back button;
    // otherwise the bar's left item is not touched here.
    if (!displayConversationTypeArray) {
        // The opener's title (the account's own name, on its profile) would crowd the
        // account's name in the middle of the bar: the way back just says so.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The controller holds the item through its navigation item, so a strong capture would be
        // a cycle that keeps the screen alive.
        navigationItem().setLeftBarButtonItem(KWBackBarButtonItem(KWKitUtility::localized("Back"), 72, [weak] {
            if (auto self = std::static_pointer_cast<KWPublicServiceChatViewController>(weak.lock()))
                self->leftBarButtonItemPressed();
        }));
    }
    auto client = KWIMClient::sharedKWIMClient();
    auto profile = client->getPublicServiceProfile(static_cast<uint32_t>(conversationType), targetId);
    // An account without a known profile or without a menu keeps the input bar that the base class
    // has set up.
    if (profile && profile->menu) {
        auto& bar = chatSessionInputBarControl();
        bar->setInputBarType(1, 0);
        bar->setPublicServiceMenu(profile->menu);
    }
    // Sent after the screen has been set up, and whether or not a profile was found.
    sendMessage(KWPublicServiceCommandMessage::messageWithCommand("entry", std::nullopt), std::nullopt);
}

void KWPublicServiceChatViewController::leftBarButtonItemPressed() {
    KWConversationViewController::leftBarButtonItemPressed();
    if (auto nav = navigationController()) nav->popViewController(true);
}

void KWPublicServiceChatViewController::rightBarButtonItemClicked() {
    auto nav = navigationController();
    if (!nav) return;
    auto profile = std::make_shared<KWPublicServiceProfileViewController>();
    // The page gets its profile, origin and chat session before the push, so they are in place
    // when it comes on screen.
    profile->setServiceProfile(
        KWIMClient::sharedKWIMClient()->getPublicServiceProfile(static_cast<uint32_t>(conversationType), targetId));
    profile->fromConversation = true;
    profile->setChatSession(chat());
    nav->pushViewController(profile, true);
}

void KWPublicServiceChatViewController::onPublicServiceMenuItemSelected(
    const std::shared_ptr<const KWPublicServiceMenuItem>& item) {
    if (!item) return;
    auto client = KWIMClient::sharedKWIMClient();
    // Each condition that fails skips only the page; the command below is still tried. An unset
    // address is passed on as an empty string, and the push depends on whether the client returns
    // a page.
    if (item->type == KWPublicServiceMenuItem::View)
        if (auto nav = navigationController())
            if (auto page = client->getPublicServiceWebViewController(item->url.value_or("")))
                nav->pushViewController(page, true);
    // Independent of the item's type: a View item can open its page and send a command as well.
    // Both callbacks are empty, so this screen shows neither success nor failure.
    if (auto command = KWPublicServiceCommandMessage::messageFromMenuItem(*item))
        client->sendMessage(
            chat(), static_cast<uint32_t>(conversationType), targetId, command, std::nullopt, std::nullopt,
            [](int64_t) {}, [](int, int64_t) {});
}

void KWPublicServiceChatViewController::didTapUrlInPublicServiceMessageCell(const std::string& url,
                                                                            const std::shared_ptr<KWMessageModel>&) {
    // The cell reports just an address, so the page is made here before the common push code takes
    // over.
    didTapImageTxtMsgCell(url, KWIMClient::sharedKWIMClient()->getPublicServiceWebViewController(url));
}

void KWPublicServiceChatViewController::didTapImageTxtMsgCell(const std::string&,
                                                              const std::shared_ptr<ui::ViewController>& page) {
    // The window's root is the application's navigation controller; anything else
    // has nowhere to push to.
    auto window = view()->window();
    // No page from the client, or a view that is in no window, means that the tap has no effect.
    if (!page || !window) return;
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()))
        nav->pushViewController(page, true);
}

std::shared_ptr<ui::CollectionViewCell> KWPublicServiceChatViewController::kwConversationCollectionViewCellForItem(
    ui::CollectionView& view, const ui::IndexPath& path) {
    // The item number is used directly as an index, here and in the size method, so the collection
    // view and the repository must hold the same number of messages.
    auto model = conversationDataRepository.at(static_cast<size_t>(path.item()));
    // weak_from_this yields the base class, hence the cast before the conversion to the delegate
    // interface. Cells hold it weakly, so they don't keep the screen alive.
    std::weak_ptr<KWPublicServiceMessageCellDelegate> me =
        std::dynamic_pointer_cast<KWPublicServiceChatViewController>(weak_from_this().lock());
    std::shared_ptr<ui::CollectionViewCell> plain;
    if (std::dynamic_pointer_cast<KWPublicServiceMultiRichContentMessage>(model->content)) {
        auto cell =
            dequeueCell<KWPublicServiceMultiImgTxtCell>(view, KWPublicServiceMultiImgTxtCell::kIdentifier, path, plain);
        // Without a cell of the wanted class, the one left in `plain` is returned, with neither
        // delegate nor model set.
        if (!cell) return plain;
        cell->publicServiceDelegate = me;  // before the rows are made, which take it
        cell->setDataModel(model);
        return cell;
    }
    if (std::dynamic_pointer_cast<KWPublicServiceRichContentMessage>(model->content)) {
        auto cell =
            dequeueCell<KWPublicServiceImgTxtMsgCell>(view, KWPublicServiceImgTxtMsgCell::kIdentifier, path, plain);
        if (!cell) return plain;
        cell->publicServiceDelegate = me;
        cell->setDataModel(model);
        return cell;
    }
    // Other content is built by the base class, which also sizes it below.
    return KWConversationViewController::kwConversationCollectionViewCellForItem(view, path);
}

gfx::Size KWPublicServiceChatViewController::kwConversationCollectionViewSizeForItem(ui::CollectionView& view,
                                                                                     const ui::IndexPath& path) {
    const auto& model = *conversationDataRepository.at(static_cast<size_t>(path.item()));
    const double w = view.frame().width();
    // The card heights leave out the time line, so it is added here: a card of three articles, 305
    // high, takes 335 when the time is shown. Sizes from the base class are returned unchanged.
    const double time = model.isDisplayMessageTime ? 30 : 0;
    if (auto multi = std::dynamic_pointer_cast<KWPublicServiceMultiRichContentMessage>(model.content))
        return {w, KWPublicServiceMultiImgTxtCell::getCellHeight(*multi, w) + time};
    if (std::dynamic_pointer_cast<KWPublicServiceRichContentMessage>(model.content))
        return {w, KWPublicServiceImgTxtMsgCell::getCellHeight(model, w) + time};
    return KWConversationViewController::kwConversationCollectionViewSizeForItem(view, path);
}

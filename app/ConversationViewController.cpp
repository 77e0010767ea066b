/*
 * Adapts the kit's chat screen once its view has loaded, and fills in a missing title from the
 * kit's user information. titleAsListRow asks the loader for the target's name: a user it returns
 * is applied at once, a later one arrives through TitleFollower, which moves to the main queue.
 * Both ways end in TitleFollower::apply, which checks the chat again before it writes.
 */
#include "app/ConversationViewController.h"

#include "frame/views/Common.h"
#include "messaging/kit/KWUserInfoLoader.h"
#include "messaging/wire/ConversationType.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace app {

void ConversationViewController::viewDidLoad() {
    KWConversationViewController::viewDidLoad();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The handler holds the chat weakly: the chat's navigation item keeps the button, so a strong
    // capture would keep both alive.
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(kBackTag);
    back->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<ConversationViewController>(weak.lock())) self->BackToPre();
    });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    pluginBoardView()->removeItemWithTag(kPluginLocation);
    chatSessionInputBarControl()->setInputBarType(0, 4);
    chatSessionInputBarControl()->inputTextView()->setTag(kInputTag);
}

void ConversationViewController::didTouchEmojiButton(ui::Button& button) {
    KWConversationViewController::didTouchAddtionalButton(button);
}

// Hears the user information loader for the chat, which it holds weakly; answers may
// come on any thread and reach the chat on the main queue.
class ConversationViewController::TitleFollower : public KWUserInfoLoaderObserver {
public:
    explicit TitleFollower(std::weak_ptr<ui::ViewController> chat) : chat_(std::move(chat)) {}
    ~TitleFollower() override { KWUserInfoLoader::sharedUserInfoLoader().removeObserver(this); }
    void userInfoDidLoad(std::shared_ptr<KWUserInfo> user) override {
        if (!user || !user->rawName() || user->rawName()->empty()) return;
        // Captures the weak chat and not the follower, which may be gone before the main queue
        // runs this.
        base::DispatchQueue::main()->async([chat = chat_, user] { apply(chat.lock(), *user); });
    }
    static void apply(const std::shared_ptr<ui::ViewController>& chat, const KWUserInfo& user) {
        auto screen = std::static_pointer_cast<ConversationViewController>(chat);
        // Only a name of its own target, and only while no title was given meanwhile.
        if (!screen || !screen->title().empty() || user.userId != screen->targetId) return;
        screen->userName = user.rawName();
        // A user without a name leaves the title empty, so a later answer can still set it.
        screen->setTitle(user.rawName().value_or(""));
    }

private:
    std::weak_ptr<ui::ViewController> chat_;
};

void ConversationViewController::titleAsListRow() {
    if (!title().empty() || !targetId || targetId->empty() || conversationType != ConversationType::kPrivate) return;
    // The loader is handed a raw pointer, so the follower is kept as a member and unregisters
    // itself in its destructor.
    if (!titleFollower_) titleFollower_ = std::make_shared<TitleFollower>(weak_from_this());
    if (auto user = KWUserInfoLoader::sharedUserInfoLoader().loadUserInfo(targetId, titleFollower_.get()))
        TitleFollower::apply(shared_from_this(), *user);
}

void ConversationViewController::BackToPre() {
    leftBarButtonItemPressed();
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace app

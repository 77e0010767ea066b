#include "app/ConversationViewController.h"

#include "frame/views/Common.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace app {

void ConversationViewController::viewDidLoad() {
    KWConversationViewController::viewDidLoad();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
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

void ConversationViewController::BackToPre() {
    leftBarButtonItemPressed();
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace app

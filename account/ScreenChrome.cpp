/*
 * Makes the back button: the tagged image button becomes the bar's left item, and its touch
 * handler keeps a copy of the callback, which outlives this call.
 */
#include "account/ScreenChrome.h"

#include "frame/views/Common.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"

namespace account {

void setBackButton(ui::ViewController& screen, std::function<void()> back) {
    auto button = frame::Common::GetButtonWithPic("NavBtn_back.png");
    button->setTag(kBackButtonTag);
    button->addTarget(&screen, ui::ControlEventTouchUpInside, [back](ui::Control&) { back(); });
    screen.navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(button));
}

}  // namespace account

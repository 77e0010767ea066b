// KWTextView: the input bar's text view. Its own edit menu can be switched off while
// the chat screen's message menu is showing. Owned by the input bar; main thread only.
#pragma once

#include "platform/ui/TextView.h"

class KWTextView : public ui::TextView {
public:
    std::string className() const override { return "KWTextView"; }
    bool disableActionMenu = false;
    bool canPerformAction(const std::string& action, const void* sender) const override {
        if (disableActionMenu) return false;
        return ui::TextView::canPerformAction(action, sender);
    }
};

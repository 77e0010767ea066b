// SearchBar: the white bar the search pages lay over the navigation bar: a grey
// rounded search field and, at its right, an action button whose label reads
// "取消" or "搜索". The pages own it and lay it over their navigation controller's
// view (showOver), as something their session shows: its end takes the bar and the
// field's on-screen keys down with it. A plain holder of views; main thread only.
#pragma once

#include <memory>

#include "frame/Session.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace library {

struct SearchBar {
    struct Look {
        double fieldX;  // share of the width
        double fontSize;
        double cornerRadius;
    };

    std::shared_ptr<ui::View> bar;
    std::shared_ptr<ui::TextField> field;
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::Label> buttonLabel;
    // Held while the bar is laid over the screens, for `session`'s end.
    frame::Session::Shown shown;

    // W: the page's width; barHeight: the navigation bar's height.
    static SearchBar make(double W, double barHeight, const Look& look, const char* label);
    // Lays the bar over `screens` (the navigation controller's view) as `session`
    // shows it: at that session's end the field lets go of the caret and the keys, and
    // the bar comes off whatever it lies over then.
    void showOver(ui::View& screens, frame::Session& session);
};

// The search pages' sizes: `phone` on a phone, `pad` on a pad.
double padOr(double phone, double pad);

}  // namespace library

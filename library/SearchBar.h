// SearchBar: the white bar the search pages lay over the navigation bar: a grey
// rounded search field and, at its right, an action button whose label reads
// "取消" or "搜索". The pages own it and add it to their navigation controller's
// view. A plain holder of views; main thread only.
#pragma once

#include <memory>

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

    // W: the page's width; barHeight: the navigation bar's height.
    static SearchBar make(double W, double barHeight, const Look& look, const char* label);
};

// The search pages' sizes: `phone` on a phone, `pad` on a pad.
double padOr(double phone, double pad);

}  // namespace library

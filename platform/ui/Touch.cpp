/*
 * Gives a touch's current and previous locations in a view's coordinates by converting them from
 * the window's.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace ui {

gfx::Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFromView(location_, nullptr) : location_;
}

gfx::Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

}  // namespace ui

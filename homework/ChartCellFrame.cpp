/*
 * Computes a row's rectangles from top to bottom, each from the ones before: time line, icon,
 * name, bubble, then the height. setChartMessage makes the full pass. changeRectwith repeats only
 * the bubble step and relies on the icon and name rectangles left by that pass.
 */
#include "homework/ChartCellFrame.h"

#include <algorithm>

#include "frame/views/MyClass.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Screen.h"

namespace homework {

namespace {
gfx::Size measure(const std::string& text, double fontSize, gfx::Size within) {
    return gfx::TextLayout::boundingSize(text, gfx::Font::systemFont(fontSize), within);
}
}  // namespace

void ChartCellFrame::setChartMessage(const ChartMessage& message) {
    chartMessage_ = message;
    const double W = ui::Screen::main().bounds().size.width;
    const bool own = message.messageType == 1;
    timeRect_ = {};
    if (showTime) {
        const gfx::Size t = measure(message.time, 12, {320, 100});
        timeRect_ = {(W - t.width) / 2, 10, t.width, t.height};
    }
    // On a 320-wide screen an own icon starts at x 270. Without a time line maxY is 0, so it sits
    // at y 10.
    iconRect_ = {own ? W - 50 : 10, timeRect_.maxY() + 10, 40, 40};
    const gfx::Size n = measure(message.name, 14, {100, 20});
    nameRect_ = {own ? iconRect_.origin.x - 50 : iconRect_.origin.x + 50, iconRect_.origin.y, n.width + 10,
                 n.height + 10};
    // Pictures and videos start from this placeholder size.
    gfx::Size content{100, 100};
    if (message.contentType == 3) content = {80, 30};
    if (message.contentType == 1) content = measure(message.content, 16, {200, 0});
    placeBubble(content, 25, message.messageType);
}

void ChartCellFrame::changeRectwith(const std::shared_ptr<gfx::Image>& image, int type) {
    placeBubble(frame::MyClass::GetPicthumbnaiSize(image), 20, type);
}

void ChartCellFrame::placeBubble(gfx::Size content, double ownGap, int type) {
    const double y = nameRect_.maxY();
    double x;
    if (type == 1) {
        // The bubble is 20 wider than its content, so a gap of 25 ends it 5 short of the icon and
        // a gap of 20 makes them touch.
        x = iconRect_.origin.x - content.width - ownGap;
        mediaViewRect_ = {5, 5, content.width, content.height};
    } else {
        x = iconRect_.origin.x + 40;
        mediaViewRect_ = {15, 5, content.width, content.height};
    }
    chartViewRect_ = {x, y, content.width + 20, content.height + 10};
    cellHeight_ = std::max(iconRect_.maxY(), chartViewRect_.maxY());
}

}  // namespace homework

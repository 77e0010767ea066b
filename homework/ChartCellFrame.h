// ChartCellFrame: every rectangle of one answer item's chat-like row, computed once
// when the item is set: the optional time line, the sender's picture and name, the
// bubble with the media inside it, and the row height, so a table can answer
// heights without building cells. A picture item's bubble is laid out again from
// the picture itself (changeRectwith) when a cell shows it.
//
// A plain object owned by the table's owner; main thread only (text measuring).
#pragma once

#include <memory>

#include "homework/ChartMessage.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace homework {

class ChartCellFrame {
public:
    bool showTime = false;  // set before the item

    void setChartMessage(const ChartMessage& message);
    const ChartMessage& chartMessage() const { return chartMessage_; }
    // Lays the bubble out again around a picture; `type` is the item's messageType.
    void changeRectwith(const std::shared_ptr<gfx::Image>& image, int type);

    const gfx::Rect& timeRect() const { return timeRect_; }
    const gfx::Rect& iconRect() const { return iconRect_; }
    const gfx::Rect& nameRect() const { return nameRect_; }
    const gfx::Rect& chartViewRect() const { return chartViewRect_; }
    const gfx::Rect& mediaViewRect() const { return mediaViewRect_; }
    double cellHeight() const { return cellHeight_; }

private:
    void placeBubble(gfx::Size content, double ownGap, int type);

    ChartMessage chartMessage_;
    gfx::Rect timeRect_, iconRect_, nameRect_, chartViewRect_, mediaViewRect_;
    double cellHeight_ = 0;
};

}  // namespace homework

// KWContentView: a message cell's content area. It calls its event block with every
// new frame, so that the cell's status marks follow wherever a content cell puts the
// area. Owned by its cell; main thread only.
#pragma once

#include <functional>

#include "platform/ui/View.h"

class KWContentView : public ui::View {
public:
    std::string className() const override { return "KWContentView"; }
    void registerFrameChangedEvent(std::function<void(const gfx::Rect&)> block) { eventBlock = std::move(block); }
    void setFrame(const gfx::Rect& frame) override {
        ui::View::setFrame(frame);
        if (eventBlock) eventBlock(frame);
    }
    std::function<void(const gfx::Rect&)> eventBlock;
};

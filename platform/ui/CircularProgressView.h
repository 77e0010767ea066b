// CircularProgressView: the circular download indicator of list rows: a closed ring
// whose stroked arc grows clockwise from twelve o'clock with downloaded / total,
// over a filled disc. Made with its frame, style and colours; loadIndicator()
// prepares it once, then updateWithTotalBytes() moves it. A total of zero or less
// (the size is not known yet) draws an empty ring; downloaded beyond the total is
// drawn full. Owned by its superview; main thread only.
#pragma once

#include "platform/ui/View.h"

namespace ui {

enum class CircularProgressType { Closed = 0, Open = 1 };

class CircularProgressView : public View {
public:
    CircularProgressView(const gfx::Rect& frame, CircularProgressType type, const gfx::Color& fillColor,
                         const gfx::Color& strokeColor, double radiusPercent);
    std::string className() const override { return "CircularProgressView"; }

    void loadIndicator();
    bool isLoaded() const { return loaded_; }
    void updateWithTotalBytes(double total, double downloaded);
    // 0..1
    double progress() const { return progress_; }

    CircularProgressType type() const { return type_; }
    const gfx::Color& fillColor() const { return fill_; }
    const gfx::Color& strokeColor() const { return stroke_; }
    double radiusPercent() const { return radiusPercent_; }

    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    CircularProgressType type_;
    gfx::Color fill_;
    gfx::Color stroke_;
    double radiusPercent_;
    double progress_ = 0;
    bool loaded_ = false;
};

}  // namespace ui

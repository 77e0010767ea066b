// AnnotationView: what a map shows for one annotation, placed so that its bottom
// centre (plus centerOffset) sits on the annotation's coordinate; when selected and
// allowed to, it shows a callout bubble with the annotation's title above itself.
// PinAnnotationView draws a pin in one of three colours. Views are reused by
// identifier as the map's delegate asks. Owned by the map; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/device/MapAnnotation.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace device {

class AnnotationView : public ui::View {
public:
    AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);
    std::string className() const override { return "AnnotationView"; }

    const std::shared_ptr<MapAnnotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<MapAnnotation> a) { annotation_ = std::move(a); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    bool canShowCallout = false;
    gfx::Point centerOffset;  // points; moves the view from its resting place
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // The callout label while one shows, or null.
    std::shared_ptr<ui::Label> calloutView() const { return callout_; }

    virtual void prepareForReuse() { setSelected(false); }

private:
    std::shared_ptr<MapAnnotation> annotation_;
    const std::string reuseIdentifier_;
    bool selected_ = false;
    std::shared_ptr<ui::Label> callout_;
};

class PinAnnotationView : public AnnotationView {
public:
    enum class PinColor { Red = 0, Green = 1, Purple = 2 };
    static constexpr double kWidth = 20, kHeight = 32;

    PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);
    std::string className() const override { return "PinAnnotationView"; }
    PinColor pinColor = PinColor::Red;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;
};

}  // namespace device

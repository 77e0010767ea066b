/*
 * Most calls here are pass-throughs: the label and picture calls hand their arguments unchanged to
 * Common, and the two time calls go to base::DateFormat. Only createViewWithFrame does work of its
 * own. A change of behaviour in those two classes therefore shows up here as well.
 */
#include "frame/views/MyClass.h"

#include "frame/views/Common.h"
#include "platform/base/DateFormat.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace frame {

std::shared_ptr<ui::View> MyClass::createViewWithFrame(const gfx::Rect& frame, const gfx::Color& color,
                                                       ui::View* superView) {
    auto view = std::make_shared<ui::View>(frame);
    view->setBackgroundColor(color);
    // Without a superView the view stays detached, and the returned pointer is what keeps it
    // alive.
    if (superView) superView->addSubview(view);
    return view;
}

std::shared_ptr<ui::Label> MyClass::createLabelWithFrame(const gfx::Rect& frame, const gfx::Color& backgroundColor,
                                                         const std::string& text, gfx::TextAlignment alignment,
                                                         const gfx::Color& textColor, const gfx::Font& font,
                                                         ui::View* superView) {
    return Common::createLabelWithFrame(frame, backgroundColor, text, alignment, textColor, font, superView);
}

// The caller supplies the moment as a number; getLocalTimeWithTimeFormat takes none and formats
// the present moment. In both, the zone is the caller's choice.
std::string MyClass::getTimeStringFrom(double date, std::string_view format, std::string_view zone) {
    return base::DateFormat::format(date, format, zone);
}

std::string MyClass::getLocalTimeWithTimeFormat(std::string_view format, std::string_view zone) {
    return base::DateFormat::formatNow(format, zone);
}

gfx::Size MyClass::GetPicthumbnaiSize(const std::shared_ptr<gfx::Image>& image) {
    return Common::GetPicthumbnaiSize(image);
}

std::shared_ptr<gfx::Image> MyClass::addImage_toImage(const std::shared_ptr<gfx::Image>& base,
                                                      const std::shared_ptr<gfx::Image>& overlay) {
    return Common::addImage_toImage(base, overlay);
}

}  // namespace frame

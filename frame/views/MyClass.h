// MyClass: class operations shared by the screens: the plain view and label
// factories, the time formatters (without logging) and the picture helpers that
// Common also offers. No state. View factories on the main thread; the rest from
// any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ParagraphStyle.h"

namespace ui {
class Label;
class View;
}  // namespace ui

namespace frame {

class MyClass {
public:
    static std::shared_ptr<ui::View> createViewWithFrame(const gfx::Rect& frame, const gfx::Color& color,
                                                         ui::View* superView);
    static std::shared_ptr<ui::Label> createLabelWithFrame(const gfx::Rect& frame, const gfx::Color& backgroundColor,
                                                           const std::string& text, gfx::TextAlignment alignment,
                                                           const gfx::Color& textColor, const gfx::Font& font,
                                                           ui::View* superView);
    static std::string getTimeStringFrom(double date, std::string_view format, std::string_view zone);
    static std::string getLocalTimeWithTimeFormat(std::string_view format, std::string_view zone);
    static gfx::Size GetPicthumbnaiSize(const std::shared_ptr<gfx::Image>& image);
    static std::shared_ptr<gfx::Image> addImage_toImage(const std::shared_ptr<gfx::Image>& base,
                                                        const std::shared_ptr<gfx::Image>& overlay);
};

}  // namespace frame

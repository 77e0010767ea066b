// Common: class operations every screen uses to build views, measure texts and
// pictures, format times and look up a few fixed values (badges, role names,
// button colours, the mobile-number test). No state; the time formatters write
// their result to the log.
//
// The view factories are for the main thread (they make views); the measuring,
// formatting and look-up operations may be called from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/JsonFwd.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ParagraphStyle.h"

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace frame {

class Common {
public:
    // --- view factories ---------------------------------------------------------
    static std::shared_ptr<ui::Label> createLabelWithFrame(const gfx::Rect& frame, const gfx::Color& backgroundColor,
                                                           const std::string& text, gfx::TextAlignment alignment,
                                                           const gfx::Color& textColor, const gfx::Font& font,
                                                           ui::View* superView);
    // A 20 x 20 button with the named image as its background (none when no image
    // has that name); not added anywhere.
    static std::shared_ptr<ui::Button> GetButtonWithPic(std::string_view imageName);
    // A 20 x 20 round badge; hidden when the text's integer value is below 1.
    static std::shared_ptr<ui::Label> GetBadge(const std::string& text, const gfx::Color& color);
    // A tile with an image at the left and a title beside it.
    static std::shared_ptr<ui::View> resourceItem(std::shared_ptr<gfx::Image> image, const std::string& title,
                                                  const gfx::Rect& frame);

    // --- pictures and sizes -------------------------------------------------------
    static std::shared_ptr<gfx::Image> image_byScalingToSize(const std::shared_ptr<gfx::Image>& image, gfx::Size size);
    // The named image redrawn at a size; a zero width or height follows the
    // image's aspect. Null when there is no such image or neither is given.
    static std::shared_ptr<gfx::Image> GetPicWithName(std::string_view name, float width, float height);
    static std::shared_ptr<gfx::Image> createImageWithColor(const gfx::Color& color);
    // The base image with the overlay drawn into its centre third.
    static std::shared_ptr<gfx::Image> addImage_toImage(const std::shared_ptr<gfx::Image>& base,
                                                        const std::shared_ptr<gfx::Image>& overlay);
    // Display size of a picture: at most 0.3 of the screen's width, aspect kept.
    static gfx::Size GetPicthumbnaiSize(const std::shared_ptr<gfx::Image>& image);
    // The first frame of a video with the "movie_thumb" mark; null (logged) when
    // the frame cannot be taken.
    static std::shared_ptr<gfx::Image> getThumbImageFromPath(const std::string& path);

    // --- texts and times ------------------------------------------------------------
    // Height of the text wrapped to `width`: one line's height times the number of
    // widths the one-line text spans.
    static float GetHeigtWith(std::string_view text, float width, const gfx::Font& font);
    // Width: the maximum when the one-line text is wider, else its width + 5.
    static gfx::Size getSizeFor(std::string_view text, float maxWidth, const gfx::Font& font);
    // `date` is seconds since the epoch; a zone name that names no zone means the
    // device's zone.
    static std::string getTimeStringFrom(double date, std::string_view format, std::string_view zone);
    static std::string getLocalTimeWithTimeFormat(std::string_view format, std::string_view zone);
    // A new list sorted by each record's "time", ascending (stable).
    static std::vector<base::Json> sortoftime(std::vector<base::Json> records);

    // --- look-ups ---------------------------------------------------------------------
    // One of eight colours by the value's integer remainder by 8; none when negative.
    static std::optional<gfx::Color> SetBtnTitleColor(const base::Json& value);
    // 11 digits beginning 13, 15, 17 or 18, and nothing else.
    static bool isMobileNumber(const std::optional<std::string>& text);
    static std::string getRoleStringByRole(const base::Json& role);
};

}  // namespace frame

/*
 * Turns plain arguments into ready views, redrawn pictures, text sizes, formatted times and
 * looked-up values. The picture calls build on each other: GetPicWithName works out a size and
 * leaves the drawing to image_byScalingToSize, while getThumbImageFromPath takes a video frame and
 * hands it to addImage_toImage for the mark. getSizeFor likewise takes its height from
 * GetHeigtWith, so a change to the line count reaches both. Picture calls can return null, so
 * callers must test the result.
 */
#include "frame/views/Common.h"

#include <algorithm>
#include <cmath>

#include "platform/base/DateFormat.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/Regex.h"
#include "platform/graphics/TextLayout.h"
#include "platform/media/VideoThumbnail.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace frame {

std::shared_ptr<ui::Label> Common::createLabelWithFrame(const gfx::Rect& frame, const gfx::Color& backgroundColor,
                                                        const std::string& text, gfx::TextAlignment alignment,
                                                        const gfx::Color& textColor, const gfx::Font& font,
                                                        ui::View* superView) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(backgroundColor);
    label->setText(text);
    label->setTextAlignment(alignment);
    label->setTextColor(textColor);
    label->setFont(font);
    if (superView) superView->addSubview(label);
    return label;
}

std::shared_ptr<ui::Button> Common::GetButtonWithPic(std::string_view imageName) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 0, 20, 20});
    button->setBackgroundImage(gfx::Image::named(imageName), ui::ControlStateNormal);
    return button;
}

std::shared_ptr<ui::Label> Common::GetBadge(const std::string& text, const gfx::Color& color) {
    auto badge = std::make_shared<ui::Label>(gfx::Rect{0, 0, 20, 20});
    badge->setBackgroundColor(color);
    badge->setTextColor(gfx::Color::white());
    badge->setFont(gfx::Font::systemFont(13));
    badge->setTextAlignment(gfx::TextAlignment::Center);
    // Half of the 20-point side makes the square a circle; the background follows it only with
    // clipping on.
    badge->setCornerRadius(10);
    badge->setClipsToBounds(true);
    badge->setText(text);
    // Decided once, from this text. A caller that later puts another count in the badge has to set
    // the hidden flag as well.
    badge->setHidden(base::leadingInteger(text) < 1);
    return badge;
}

std::shared_ptr<ui::View> Common::resourceItem(std::shared_ptr<gfx::Image> image, const std::string& title,
                                               const gfx::Rect& frame) {
    const double w = frame.width(), h = frame.height();
    auto tile = std::make_shared<ui::View>(frame);
    // Child frames are in the tile's own coordinates. In a 200 x 40 tile the picture is a 25-point
    // square and the title starts at 10 + 25 + 4 = 39, 90 points wide.
    auto imageView = std::make_shared<ui::ImageView>(gfx::Rect{10, 7.5, h - 15, h - 15});
    imageView->setImage(std::move(image));
    tile->addSubview(imageView);
    auto label = std::make_shared<ui::Label>(gfx::Rect{10 + (h - 15) + 4, 0, w - 110, h});
    label->setTextAlignment(gfx::TextAlignment::Left);
    label->setFont(gfx::Font::systemFont(13));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextColor(gfx::Color::black());
    label->setText(title);
    tile->addSubview(label);
    return tile;
}

std::shared_ptr<gfx::Image> Common::image_byScalingToSize(const std::shared_ptr<gfx::Image>& image, gfx::Size size) {
    if (size.isEmpty()) return nullptr;
    return gfx::Image::drawn(
        size,
        [&](cairo_t* cr) {
            // A null source still gives a picture of the asked size, with nothing drawn in it. A
            // real one is stretched to fill, so keeping the aspect is up to the caller.
            if (image) image->draw(cr, gfx::Rect{{0, 0}, size});
        },
        1.0);
}

std::shared_ptr<gfx::Image> Common::GetPicWithName(std::string_view name, float width, float height) {
    auto image = gfx::Image::named(name);
    if (!image) return nullptr;
    const gfx::Size natural = image->size();
    gfx::Size size;
    // Two given sides are used as they are, even if that distorts the picture. With one side the
    // other follows: a 40 x 20 picture asked for width 100 becomes 100 x 50. The tests on the
    // natural size keep a zero out of the division.
    if (width != 0 && height != 0) {
        size = {width, height};
    } else if (width != 0 && natural.width > 0) {
        size = {width, static_cast<float>(width * natural.height / natural.width)};
    } else if (height != 0 && natural.height > 0) {
        size = {static_cast<float>(height * natural.width / natural.height), height};
    }
    // With neither side set, size is still empty here and the scaling call answers null.
    return image_byScalingToSize(image, size);
}

std::shared_ptr<gfx::Image> Common::createImageWithColor(const gfx::Color& color) {
    return gfx::Image::colorImage(color, {1, 1}, 1.0);
}

std::shared_ptr<gfx::Image> Common::addImage_toImage(const std::shared_ptr<gfx::Image>& base,
                                                     const std::shared_ptr<gfx::Image>& overlay) {
    if (!base) return nullptr;
    const gfx::Size size = base->size();
    return gfx::Image::drawn(
        size,
        [&](cairo_t* cr) {
            base->draw(cr, gfx::Rect{{0, 0}, size});
            // The overlay takes the base's proportions, not its own. Without an overlay the result
            // is a plain redraw of the base.
            if (overlay) overlay->draw(cr, gfx::Rect{size.width / 3, size.height / 3, size.width / 3, size.height / 3});
        },
        base->scale());
}

gfx::Size Common::GetPicthumbnaiSize(const std::shared_ptr<gfx::Image>& image) {
    if (!image) return {};
    const float m = static_cast<float>(0.3 * ui::Screen::main().bounds().width());
    const gfx::Size size = image->size();
    // Only the width is tested, so a narrow but very tall picture keeps its full height. A zero
    // width also leaves here, before the division.
    if (size.width < m) return size;
    const float h = m * static_cast<float>(size.height) / static_cast<float>(size.width);
    return {m, h};
}

std::shared_ptr<gfx::Image> Common::getThumbImageFromPath(const std::string& path) {
    const media::VideoThumbnail::Result frame = media::VideoThumbnail::frameAtStart(path);
    if (!frame) {
        LOG_WARN("截取视频缩略图时发生错误，错误信息：" << frame.error);
        return nullptr;
    }
    // If the mark picture is not found, the overlay is null and the bare frame is returned.
    return addImage_toImage(frame.image, gfx::Image::named("movie_thumb"));
}

float Common::GetHeigtWith(std::string_view text, float width, const gfx::Font& font) {
    if (text.empty()) return 0;
    const gfx::Size line = gfx::TextLayout::lineSize(text, font);
    // A part line counts as a whole one: 250 points of text in a width of 100 gives ceil(2.5) = 3
    // lines. A width of zero or less is taken as one line, which avoids dividing by it.
    const float lines = width > 0 ? std::ceil(static_cast<float>(line.width) / width) : 1.0f;
    const float height = static_cast<float>(line.height) * lines;
    LOG_DEBUG(height);
    return height;
}

gfx::Size Common::getSizeFor(std::string_view text, float maxWidth, const gfx::Font& font) {
    const gfx::Size line = gfx::TextLayout::lineSize(text, font);
    const float height = GetHeigtWith(text, maxWidth, font);
    const double width = line.width > maxWidth ? maxWidth : line.width + 5;
    return {width, height};
}

std::string Common::getTimeStringFrom(double date, std::string_view format, std::string_view zone) {
    std::string text = base::DateFormat::format(date, format, zone);
    LOG_INFO(text);
    return text;
}

std::string Common::getLocalTimeWithTimeFormat(std::string_view format, std::string_view zone) {
    std::string text = base::DateFormat::formatNow(format, zone);
    LOG_INFO(text);
    return text;
}

std::vector<base::Json> Common::sortoftime(std::vector<base::Json> records) {
    std::stable_sort(records.begin(), records.end(), [](const base::Json& a, const base::Json& b) {
        const base::Json* ta = base::member(a, "time");
        const base::Json* tb = base::member(b, "time");
        // Two records without a time compare as equal, which keeps the ordering consistent for
        // std::stable_sort and leaves them in their incoming order.
        if (!ta || !tb) return !ta && tb;  // records without a time come first
        if (ta->is_number() && tb->is_number()) return ta->get<double>() < tb->get<double>();
        // Two strings compare as text, so dates sort by time only when written in a fixed-width,
        // year-first form.
        return *ta < *tb;
    });
    return records;
}

std::optional<gfx::Color> Common::SetBtnTitleColor(const base::Json& value) {
    static const double kColors[8][3] = {{241, 145, 73},  {0, 183, 238},  {113, 211, 152}, {137, 87, 161},
                                         {254, 116, 114}, {106, 199, 57}, {106, 57, 6},    {57, 89, 130}};
    const long long n = base::intValue(value);
    const long long index = n % 8;
    // The remainder keeps the sign of n: -1 % 8 is -1 and has no colour, while -8 % 8 is 0 and
    // takes the first one.
    if (index < 0) return std::nullopt;
    LOG_DEBUG(index << " " << n << " 的颜色");
    const auto& c = kColors[index];
    return gfx::Color::fromRGB(c[0], c[1], c[2], 1.0);
}

bool Common::isMobileNumber(const std::optional<std::string>& text) {
    if (!text) return false;
    // Compiled once, on first use; if that fails, pattern stays empty and every number is refused.
    static const auto pattern =
        base::Regex::make(std::string_view("^((13[0-9])|(17[0-9])|(15[0-9])|(18[0-9]))\\d{8}$"));
    return pattern && pattern->matchesWhole(std::string_view(*text));
}

std::string Common::getRoleStringByRole(const base::Json& role) {
    switch (base::intValue(role)) {
        case 1:
            return "妈妈";
        case 2:
            return "爸爸";
        case 3:
            return "奶奶";
        case 4:
            return "爷爷";
        case 5:
            return "外婆";
        case 6:
            return "外公";
        default:
            return "其他";
    }
}

}  // namespace frame

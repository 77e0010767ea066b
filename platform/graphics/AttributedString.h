// AttributedString: UTF-16 text with attribute runs (font, colour, underline,
// paragraph style, inline image slots, and free-form string attributes such as
// "ImageName"). Ranges and indices count UTF-16 code units, as the application
// counts them. A value type; not shared between threads while it is being changed.
#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ParagraphStyle.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {

class Image;

struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// A box of fixed size standing in for one character (an inline picture such as an
// emoji face). Its character is usually U+FFFC or a space; the slot replaces its glyph.
struct InlineSlot {
    double width = 0;
    double ascent = 0;             // above the baseline
    double descent = 0;            // below the baseline
    std::shared_ptr<Image> image;  // drawn into the box when set
    bool operator==(const InlineSlot&) const = default;
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    bool underline = false;
    std::optional<Color> underlineColor;
    std::optional<ParagraphStyle> paragraph;
    std::optional<InlineSlot> slot;
    std::map<std::string, std::string> custom;
    bool operator==(const TextAttributes&) const = default;
};

class AttributedString {
public:
    struct Run {
        TextRange range;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::string_view utf8, TextAttributes attributes = {});
    static AttributedString fromUtf16(std::u16string text, TextAttributes attributes = {});

    const std::u16string& utf16() const { return text_; }
    std::string string() const;  // UTF-8
    size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    // Runs in text order covering the whole text; neighbours with equal attributes are
    // merged.
    const std::vector<Run>& runs() const { return runs_; }
    // The attributes at `index` (< length()), and the run's range through `effective`.
    const TextAttributes& attributesAt(size_t index, TextRange* effective = nullptr) const;

    // Range changes; ranges are clamped to the text.
    void setAttributes(TextRange range, const TextAttributes& attributes);
    void setFont(TextRange range, const Font& font);
    void setColor(TextRange range, const Color& color);
    void setUnderline(TextRange range, bool on, std::optional<Color> color = std::nullopt);
    void setParagraph(TextRange range, const ParagraphStyle& style);
    void setSlot(TextRange range, const InlineSlot& slot);
    void setCustom(TextRange range, const std::string& key, const std::string& value);
    void removeCustom(TextRange range, const std::string& key);

    // Replaces `range` with `text`; the new text takes the attributes of the first
    // replaced character (or of the character before, when the range is empty).
    void replace(TextRange range, std::u16string_view text);
    void replace(TextRange range, std::string_view utf8);
    void append(const AttributedString& other);
    void append(std::string_view utf8, const TextAttributes& attributes);

    // The characters of `range` (clamped) with their attributes.
    AttributedString substring(TextRange range) const;

    // The paragraph style of the first character, or the default.
    ParagraphStyle paragraphStyle() const;

private:
    template <typename F>
    void modify(TextRange range, F&& change);
    void normalize();

    std::u16string text_;
    std::vector<Run> runs_;
};

}  // namespace gfx

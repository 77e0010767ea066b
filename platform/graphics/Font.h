// Font: a font by name and size in points. Every name (the system fonts, "Helvetica",
// "HelveticaNeue-Bold", "Times New Roman", "STHeitiSC-Light", ...) is resolved by the
// project's own font configuration (resources/fonts/fonts.conf) onto one installed
// CJK face, so metrics are the same on every machine. A plain value; any thread
// (metrics are computed under a lock and remembered).
#pragma once

#include <pango/pango.h>

#include <string>

namespace gfx {

// The text styles whose preferred fonts the application asks for; their sizes are
// fixed here so layouts never depend on a user setting.
enum class TextStyle { Headline, Subheadline, Body, Footnote, Caption1, Caption2 };

class Font {
public:
    // The family every name is mapped onto.
    static constexpr const char* kSystemFamily = "System";

    Font() : Font(kSystemFamily, 17, false) {}

    static Font systemFont(double size) { return Font(kSystemFamily, size, false); }
    static Font boldSystemFont(double size) { return Font(kSystemFamily, size, true); }
    // A font by the name the application uses. Names ending in "-Bold" (or holding
    // "Bold" after a dash) are bold; everything else is regular.
    static Font named(const std::string& name, double size);
    static Font preferred(TextStyle style);

    const std::string& name() const { return name_; }
    double size() const { return size_; }
    bool isBold() const { return bold_; }
    Font withSize(double size) const { return Font(name_, size, bold_); }

    // Metrics in points, from the resolved face. lineHeight = ascender + descender.
    double ascender() const;
    double descender() const;  // positive: distance below the baseline
    double lineHeight() const;
    double xHeight() const;
    double capHeight() const;

    // A new description for pango (caller frees with pango_font_description_free).
    PangoFontDescription* newDescription() const;
    // "name|size|b" - a key for caches.
    std::string key() const;

    bool operator==(const Font& o) const { return name_ == o.name_ && size_ == o.size_ && bold_ == o.bold_; }

private:
    Font(std::string name, double size, bool bold) : name_(std::move(name)), size_(size), bold_(bold) {}

    struct Metrics {
        double ascender, descender, xHeight, capHeight;
    };
    Metrics metrics() const;

    std::string name_;
    double size_;
    bool bold_;
};

}  // namespace gfx

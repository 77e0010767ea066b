// FontRegistry: the process's one pango font map, built on a private fontconfig
// configuration (resources/fonts/fonts.conf plus the one CJK font file), and the pango
// context every measurement uses (72 units per inch, so 1 pt = 1 unit; no hinting; no
// rounding of glyph positions). Pango is not thread-safe: every use of the map, the
// context or a layout made from it happens under lock().
#pragma once

#include <pango/pango.h>

#include <mutex>
#include <string>

namespace gfx {

class FontRegistry {
public:
    static FontRegistry& shared();

    // Held around every pango call. Recursive, so helpers may nest.
    std::recursive_mutex& mutex() { return mutex_; }
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

    PangoFontMap* fontMap() const { return fontMap_; }
    PangoContext* context() const { return context_; }
    // The family name fontconfig resolved a plain request to ("" when the font file
    // could not be loaded and pango fell back to whatever it found).
    const std::string& resolvedFamily() const { return resolvedFamily_; }

private:
    FontRegistry();
    std::recursive_mutex mutex_;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    std::string resolvedFamily_;
};

}  // namespace gfx

// Screen: the device's one screen: bounds in points, scale, interface idiom and the
// system version. Process-wide; main thread. Defaults are a phone of 320 x 568
// points at scale 2 running "8.0"; tests set other sizes, idioms and versions and
// call reset() afterwards.
#pragma once

#include <string>

#include "platform/graphics/Geometry.h"

namespace ui {

enum class UserInterfaceIdiom { Unspecified, Phone, Pad };

class Screen {
public:
    static Screen& main();

    gfx::Rect bounds() const { return gfx::Rect{{0, 0}, size_}; }
    double scale() const { return scale_; }
    UserInterfaceIdiom idiom() const { return idiom_; }
    bool isPad() const { return idiom_ == UserInterfaceIdiom::Pad; }
    // The version as text ("8.0") and as a number (8.0), for "7 or later" checks.
    const std::string& systemVersion() const { return systemVersion_; }
    double systemVersionNumber() const;
    int systemMajorVersion() const;

    static constexpr double kStatusBarHeight = 20;
    gfx::Rect statusBarFrame() const { return gfx::Rect{{0, 0}, {size_.width, kStatusBarHeight}}; }
    // The screen less the status bar.
    gfx::Rect applicationFrame() const;

    void setSize(gfx::Size size) { size_ = size; }
    void setScale(double scale) { scale_ = scale; }
    void setIdiom(UserInterfaceIdiom idiom) { idiom_ = idiom; }
    void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
    // Back to the default phone.
    void reset();

private:
    Screen() { reset(); }
    gfx::Size size_;
    double scale_ = 2;
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    std::string systemVersion_;
};

}  // namespace ui

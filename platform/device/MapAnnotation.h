// MapAnnotation: something marked on a map: a coordinate with a title (shown in the
// callout) and a subtitle. PointAnnotation is the plain settable kind. Shared by
// the map and its owner; main thread only.
#pragma once

#include <string>

#include "platform/device/Location.h"

namespace device {

class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual LocationCoordinate2D coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

class PointAnnotation : public MapAnnotation {
public:
    PointAnnotation() = default;
    PointAnnotation(LocationCoordinate2D c, std::string title, std::string subtitle = {})
        : coordinate_(c), title_(std::move(title)), subtitle_(std::move(subtitle)) {}
    LocationCoordinate2D coordinate() const override { return coordinate_; }
    std::string title() const override { return title_; }
    std::string subtitle() const override { return subtitle_; }
    void setCoordinate(LocationCoordinate2D c) { coordinate_ = c; }
    void setTitle(std::string t) { title_ = std::move(t); }
    void setSubtitle(std::string s) { subtitle_ = std::move(s); }

private:
    LocationCoordinate2D coordinate_;
    std::string title_, subtitle_;
};

}  // namespace device

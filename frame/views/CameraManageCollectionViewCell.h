// CameraManageCollectionViewCell: one camera tile of the camera grid: the camera's
// name, its number and where it hangs (its class, or the school for a school-wide
// camera). Owned by its collection view; main thread only.
#pragma once

#include <memory>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Label.h"

namespace frame {

class CameraManageCollectionViewCell : public ui::CollectionViewCell {
public:
    explicit CameraManageCollectionViewCell(const gfx::Rect& frame = {});
    std::string className() const override { return "CameraManageCollectionViewCell"; }
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& name() const { return name_; }
    const std::shared_ptr<ui::Label>& num() const { return num_; }
    const std::shared_ptr<ui::Label>& location() const { return location_; }

private:
    std::shared_ptr<ui::Label> name_, num_, location_;
};

}  // namespace frame

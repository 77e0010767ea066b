// CameraManageViewController: the class cameras ("看宝宝"): the class context's
// cameras as a grid of square tiles, two in a row; a tap plays the camera's stream in
// the platform's movie player, dismissed when playback finishes. The list is taken
// once, when the screen loads. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/CamMode.h"
#include "frame/Session.h"
#include "platform/media/MoviePresentation.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ViewController.h"

namespace frame {

class CameraManageViewController : public ui::ViewController,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegateFlowLayout {
public:
    std::string className() const override { return "CameraManageViewController"; }
    void viewDidLoad() override;

    long numberOfItemsInSection(ui::CollectionView&, long) override { return static_cast<long>(dataArr_.size()); }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;

    void createMPPlayerController(const std::string& address);
    void BackToPre();

    // The tile's place text: the class, or the school for a school-wide camera.
    static std::string locationOf(const CamMode& camera);

    const std::vector<CamMode>& dataArr() const { return dataArr_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return grid_; }
    const std::shared_ptr<media::MoviePlayerViewController>& player() const { return movie_.player(); }

private:
    // The session it was made in: the class context it reads is that session's.
    frame::HeldSession session_{frame::Session::current()};
    std::vector<CamMode> dataArr_;
    std::shared_ptr<ui::CollectionView> grid_;
    media::MoviePresentation movie_;
};

}  // namespace frame

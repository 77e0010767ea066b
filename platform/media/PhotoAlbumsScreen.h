// PhotoAlbumsScreen: the albums of the photo library as rows ("name (count)" beside
// the album's poster), in the library's order with the saved photos first, counted
// anew each time the screen is shown (a picture taken meanwhile counts). A tap
// hands the album to onOpen. Without access it shows kNoAccessText instead. The
// pickers own it; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/TableViewController.h"

namespace media {

class PhotoAlbumsScreen : public ui::TableViewController {
public:
    static constexpr const char* kNoAccessText = "此应用程序没有权限访问您的照片";

    PhotoAlbumsScreen(std::shared_ptr<PhotoLibrary> library, AssetsFilter filter);
    std::string className() const override { return "PhotoAlbumsScreen"; }

    std::function<void(std::shared_ptr<AssetsGroup>)> onOpen;
    const std::vector<std::shared_ptr<AssetsGroup>>& albums() const { return albums_; }
    bool accessDenied() const { return denied_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 60.0; }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    std::shared_ptr<PhotoLibrary> library_;
    AssetsFilter filter_;
    std::vector<std::shared_ptr<AssetsGroup>> albums_;
    bool denied_ = false;
};

}  // namespace media

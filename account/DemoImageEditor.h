// DemoImageEditor: the portrait crop editor: the platform's crop editor with a
// 320 x 320 frame, scale bounds 0.2 to 10, three frame shapes, and a save button
// that darkens while the picture is being moved. Pushed onto the image picker's own
// navigation stack by the personal information screen. Main thread only.
#pragma once

#include "platform/ui/ImageCropViewController.h"

namespace account {

class DemoImageEditor : public ui::ImageCropViewController {
public:
    DemoImageEditor();
    std::string className() const override { return "DemoImageEditor"; }

    void setSquareAction() { setCropSize({320, 320}); }
    void setLandscapeAction() { setCropSize({320, 240}); }
    void setLPortraitAction() { setCropSize({240, 320}); }

protected:
    void startTransformHook() override;
    void endTransformHook() override;
};

}  // namespace account

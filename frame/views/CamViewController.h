// CamViewController: a screen that only keeps one camera's stream address
// ("在线摄像视图"); nothing plays it. Main thread only.
#pragma once

#include <string>

#include "frame/CamMode.h"
#include "platform/net/UrlBuilder.h"
#include "platform/ui/ViewController.h"

namespace frame {

class CamViewController : public ui::ViewController {
public:
    std::string className() const override { return "CamViewController"; }
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle("在线摄像视图");
    }
    void InitPlay(const CamMode& camera) { playUrl_ = net::UrlBuilder::escapeAddress(camera.cameraUrl.value_or("")); }
    const std::string& PlayUrl() const { return playUrl_; }

private:
    std::string playUrl_;
};

}  // namespace frame

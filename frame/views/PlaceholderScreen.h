// PlaceholderScreen: a plain screen with a title and one line of text, standing in
// for a feature screen whose own subsystem is not part of this build yet
// (FeatureScreens makes one for a screen no library has registered). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace frame {

class PlaceholderScreen : public ui::ViewController {
public:
    explicit PlaceholderScreen(std::string title);
    std::string className() const override { return "PlaceholderScreen"; }
    void viewDidLoad() override;

protected:
    std::shared_ptr<ui::Label> note_;

private:
    std::string screenTitle_;
};

}  // namespace frame

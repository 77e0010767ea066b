// PersonalInfoViewController: the personal information screen as far as this
// build goes: the portrait, which a tap shows full screen in the picture viewer,
// and the portrait upload's reply handling (UpLoadImage), which updates the
// session and tells the home screen through "refreshpic". Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/views/PlaceholderScreen.h"
#include "app/views/ScanImageView.h"
#include "platform/base/JsonFwd.h"
#include "platform/ui/ImageView.h"

namespace app {

class PersonalInfoViewController : public PlaceholderScreen, public ScanImageDelegate {
public:
    // The tag of the portrait, for scripted tours.
    static constexpr int kPortraitTag = 901;
    static constexpr int kViewerTag = 903;

    PersonalInfoViewController() : PlaceholderScreen("个人信息") {}
    std::string className() const override { return "PersonalInfoViewController"; }
    void viewDidLoad() override;

    // The portrait upload's reply: "errorCode" "0" takes the new portrait
    // addresses into the session and posts "refreshpic".
    void UpLoadImage(const base::Json& reply);
    // Shows the portrait in the picture viewer, sliding it up from below.
    void showPortrait();
    void RemoveView() override;

    const std::shared_ptr<ScanImageView>& scanIV() const { return scanIV_; }

private:
    std::shared_ptr<ui::ImageView> portrait_;
    std::shared_ptr<ScanImageView> scanIV_;
};

}  // namespace app

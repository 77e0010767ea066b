// AsmDetailView: the header strip of the answer screen: the homework's type icon,
// name, publish and deadline times, the publishing teacher, the status word in its
// colour and the score as flowers. It keeps no record of the homework: each
// SetAsmDeTail overwrites the texts and adds flowers (a second call with a score
// lays a second set exactly over the first).
//
// Owned by the answer screen's header container; never calls its delegate. Main
// thread only.
#pragma once

#include <memory>

#include "homework/AsmMode.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace homework {

class AsmDetailDelegate {
public:
    virtual ~AsmDetailDelegate() = default;
};

class AsmDetailView : public ui::View {
public:
    AsmDetailView(const gfx::Rect& frame, std::weak_ptr<AsmDetailDelegate> delegate);
    std::string className() const override { return "AsmDetailView"; }

    void SetAsmDeTail(const AsmMode& record);

    const std::shared_ptr<ui::ImageView>& ImagePic() const { return ImagePic_; }
    const std::shared_ptr<ui::Label>& AsmTitle() const { return AsmTitle_; }
    const std::shared_ptr<ui::Label>& AsmStatus() const { return AsmStatus_; }
    const std::shared_ptr<ui::Label>& Creator() const { return Creator_; }
    const std::shared_ptr<ui::Label>& AnserStatus() const { return AnserStatus_; }
    const std::shared_ptr<ui::View>& ScoreView() const { return ScoreView_; }
    std::shared_ptr<AsmDetailDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AsmDetailDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    std::shared_ptr<ui::ImageView> ImagePic_;
    std::shared_ptr<ui::Label> AsmTitle_, AsmStatus_, Creator_, AnserStatus_;
    std::shared_ptr<ui::View> ScoreView_;
    std::weak_ptr<AsmDetailDelegate> delegate_;
};

}  // namespace homework

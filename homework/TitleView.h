// TitleView: the header of a question view: the homework's type icon, name, publish
// time, due time (only when the record has times), status word, publishing teacher
// (found in the stored class list, the last match winning) and the child's score as
// flowers 23 points apart growing leftwards from the holder's right edge. It knows
// the words "完成", "已提交", "进行中" and "已读" (type 4) only.
//
// Made and owned by QuestionView. Main thread only.
#pragma once

#include <memory>

#include "homework/StuAsmMode.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace homework {

class TitleView : public ui::View {
public:
    static constexpr int kTag = 15;
    static constexpr int kStatusTag = 16;
    static constexpr int kScoreHolderTag = 121;

    explicit TitleView(const gfx::Rect& frame);
    std::string className() const override { return "TitleView"; }

    void setTitleVieWithAsm(const StuAsmMode& record);
    void addScoreView(const gfx::Rect& rect, const StuAsmMode& record);
    // Lights the last `score` of the five flower image views tagged 100 to 104 that
    // scoreView holds and clears the others; a score above 5 changes nothing.
    // scoreView only places the holder, so it holds none unless its owner adds them.
    void setScore(int score);

    const std::shared_ptr<ui::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<ui::Label>& asmName() const { return asmName_; }
    const std::shared_ptr<ui::Label>& AsmTime() const { return AsmTime_; }
    const std::shared_ptr<ui::Label>& endTime() const { return endTime_; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<ui::Label>& fromUserName() const { return fromUserName_; }
    const std::shared_ptr<ui::View>& scoreView() const { return scoreView_; }
    const std::shared_ptr<ui::View>& setScoreView() const { return setScoreView_; }

private:
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> asmName_, AsmTime_, endTime_, statusLabel_, fromUserName_;
    std::shared_ptr<ui::View> scoreView_, setScoreView_;
};

}  // namespace homework

// WFPopView: the like/comment pop-up of a post: two 60 x 34 buttons ("评论" tag 0,
// "赞"/"取消赞" tag 1) that grow leftwards out of the post's comment button in 0.2 s;
// the titles appear when it has grown. Created by the feed on first use and kept;
// main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace classcircle {

class WFPopView : public ui::View {
public:
    static constexpr double kWidth = 120;
    static constexpr double kHeight = 34;

    WFPopView();
    std::string className() const override { return "WFPopView"; }

    // Shows the pop-up in `view` beside `rect` (the comment button's rectangle).
    void showAtView(ui::View& view, const gfx::Rect& rect, bool isFavour);
    void dismiss();
    bool isShowing() const { return showing_; }
    // Folds away while it shows; once folded it is no overlay.
    bool closeOverlay() override {
        if (!showing_) return false;
        dismiss();
        return true;
    }
    const gfx::Rect& targetRect() const { return targetRect_; }
    // 0 comment, 1 like.
    std::function<void(int)> didSelectOperation;
    const std::shared_ptr<ui::Button>& replyButton() const { return replyButton_; }
    const std::shared_ptr<ui::Button>& likeButton() const { return likeButton_; }

private:
    void operationDidClicked(int tag);
    std::shared_ptr<ui::Button> replyButton_;
    std::shared_ptr<ui::Button> likeButton_;
    bool showing_ = false;
    gfx::Rect targetRect_;
};

}  // namespace classcircle

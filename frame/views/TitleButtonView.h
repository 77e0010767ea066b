// TitleButtonView: a navigation-bar title made of a text and a down arrow; a tap
// anywhere on the text or the arrow asks the delegate to show its choice (the home
// screen opens the class picker). Holds the delegate weakly. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace frame {

class TitleButtonViewDelegate {
public:
    virtual ~TitleButtonViewDelegate() = default;
    virtual void showview() = 0;
};

class TitleButtonView : public ui::View {
public:
    TitleButtonView(const gfx::Rect& frame, std::weak_ptr<TitleButtonViewDelegate> delegate);
    std::string className() const override { return "TitleButtonView"; }

    // Shows the text, centred together with the arrow.
    void Title(const std::string& text);
    void ShowView();

    std::shared_ptr<TitleButtonViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<ui::Button>& titleButton() const { return title_; }
    const std::shared_ptr<ui::Label>& titleText() const { return titleText_; }
    const std::shared_ptr<ui::ImageView>& down() const { return down_; }
    const std::shared_ptr<ui::Button>& btn() const { return btn_; }

private:
    std::weak_ptr<TitleButtonViewDelegate> delegate_;
    std::shared_ptr<ui::Button> title_;
    std::shared_ptr<ui::Label> titleText_;
    std::shared_ptr<ui::ImageView> down_;
    std::shared_ptr<ui::Button> btn_;
};

}  // namespace frame

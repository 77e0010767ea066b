/*
 * The constructor computes the layout once from the frame's size, gives each button a tag and
 * sends the taps of all four through UserAction. After that, setNavBar changes just the hidden
 * flags and the title, and setNavBarTitle the title alone. UserAction passes the tag on and leaves
 * its meaning to the delegate.
 */
#include "frame/views/MyNavBar.h"

#include "platform/ui/Animation.h"

namespace frame {

MyNavBar::MyNavBar(const gfx::Rect& frame) : ui::View(frame) {
    const double w = frame.width(), h = frame.height();
    setBackgroundColor(gfx::Color(1.0, 0.45, 0.45, 1.0));

    titleLabel_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, w, h});
    titleLabel_->setCenter({w / 2, titleLabel_->center().y});
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setTextColor(gfx::Color::white());
    titleLabel_->setBackgroundColor(gfx::Color::clear());
    titleLabel_->setText("我的作业");
    addSubview(titleLabel_);

    // The shared handler tells the buttons apart by tag alone, so each needs its own tag. The
    // lambda holds a plain this, so a button must not send taps once the bar is gone.
    auto wire = [this](const std::shared_ptr<ui::Button>& b) {
        b->addTarget(this, ui::ControlEventTouchUpInside,
                     [this](ui::Control& sender) { UserAction(static_cast<ui::Button&>(sender)); });
        addSubview(b);
    };

    backBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 0, 60, h * 9 / 10});
    backBtn_->setImage(gfx::Image::named("back.png"));
    backBtn_->setImageEdgeInsets({8, -10, 8, 8});
    backBtn_->setTitleColor(gfx::Color::white());
    backBtn_->setTag(1);
    wire(backBtn_);

    settingBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{w - 45, (h - 30) / 2, 30, 30});
    settingBtn_->setImage(gfx::Image::named("btn_setting.png"));
    settingBtn_->setBackgroundColor(gfx::Color::clear());
    settingBtn_->setTag(3);
    wire(settingBtn_);

    // Takes its y from the settings button, which must therefore exist first.
    calendarBtn_ =
        std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{w - 90, settingBtn_->frame().y(), 30, 30});
    calendarBtn_->setBackgroundColor(gfx::Color::clear());
    calendarBtn_->setImage(gfx::Image::named("calendar.png"));
    calendarBtn_->setTag(2);
    wire(calendarBtn_);

    // With w = 320 this spans x 260 to 310 and covers the settings button at 275 to 305; added
    // last, it lies on top.
    commitBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{w - 60, 0, 50, h * 4 / 5});
    commitBtn_->setCenter({commitBtn_->center().x, calendarBtn_->center().y});
    commitBtn_->setBackgroundColor(gfx::Color::clear());
    commitBtn_->setTitle(std::string("提交"));
    commitBtn_->setTitleColor(gfx::Color::white());
    commitBtn_->setTag(4);
    wire(commitBtn_);
}

void MyNavBar::setNavBar(int type) {
    static const char* kTitles[] = {"", "我的任务", "任务详情", "任务详情", "资源文件", "设置", "多媒体时长设置"};
    // Guards the index into kTitles, whose empty first entry lets the type serve as the index
    // directly.
    if (type < 1 || type > 6) return;
    if (type == 1) backBtn_->setHidden(false);
    if (type != 1) settingBtn_->setHidden(true);
    calendarBtn_->setHidden(true);
    commitBtn_->setHidden(type != 2);
    titleLabel_->setText(kTitles[type]);
}

void MyNavBar::setNavBarTitle(const std::string& title) { titleLabel_->setText(title); }

void MyNavBar::UserAction(ui::Button& button) {
    if (button.tag() == 4) {
        // The button may be gone when the animation ends, so the completion holds it weakly.
        std::weak_ptr<ui::View> weak = button.shared_from_this();
        ui::animate(
            0.1, [&button] { button.setAlpha(0.2); },
            [weak](bool) {
                if (auto b = weak.lock()) b->setAlpha(1.0);
            });
    }
    // Runs without waiting for the dimming to end. The local shared pointer keeps the delegate
    // alive during the call.
    if (auto d = delegate()) d->navBarAction(button.tag());
}

}  // namespace frame

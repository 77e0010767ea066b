/*
 * Lays out the answer bar and turns its control events into delegate calls. The constructor only
 * records whether input is refused; initialData() then builds the controls, so it must run before
 * a press or a call that touches them. Which of the two answer controls shows is kept solely in
 * their hidden flags, which voiceBtnPress() swaps. The delegate is looked up again at each event,
 * so it may be set after initialData(), and an event without a live delegate is dropped.
 */
#include "homework/KeyBordVIew.h"

#include "frame/FrameAlerts.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Toolbar.h"

namespace homework {
namespace {

// Shared by the text field and the talk button, which take turns in the same place and so get the
// same outline colour.
const gfx::Color kBorder{0.63, 0.63, 0.63, 1};

}  // namespace

KeyBordVIew::KeyBordVIew(const gfx::Rect& frame, bool isCanEdit) : ui::View(frame), cannotEdit_(!isCanEdit) {}

std::shared_ptr<ui::Button> KeyBordVIew::buttonWith(const char* normal, const char* highlighted,
                                                    std::function<void()> action) {
    auto button = std::make_shared<ui::Button>();
    button->setImage(gfx::Image::named(normal));
    button->setImage(gfx::Image::named(highlighted), ui::ControlStateHighlighted);
    button->addTarget(this, ui::ControlEventTouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
    return button;
}

// Needs the bar to be held by a shared_ptr already, because shared_from_this() below fails
// otherwise; that is why this work is not in the constructor. The positions come from the frame at
// this moment and are not worked out again here if the bar is resized later.
void KeyBordVIew::initialData() {
    setBackgroundColor(gfx::Color::white());
    const double W = frame().size.width, H = frame().size.height;

    voiceBtn_ = buttonWith("chat_bottom_voice_nor.png", "chat_bottom_voice_press.png", [this] { voiceBtnPress(); });
    voiceBtn_->setFrame({3, 0, 33, 33});
    voiceBtn_->setTag(kVoiceTag);
    voiceBtn_->setCenter({voiceBtn_->center().x, H * 0.5});
    addSubview(voiceBtn_);

    // The field starts at 3 + 33 + 3 = 39 and is W - 78 wide, so it ends at W - 39, 3 points
    // before the add button. On a bar 320 wide it covers 39 to 281 and the button 284 to 317.
    textField_ = std::make_shared<ui::TextField>(gfx::Rect{voiceBtn_->frame().maxX() + 3, 0, W - 78, H * 0.8});
    textField_->setCenter({textField_->center().x, H * 0.5});
    textField_->setFont(gfx::Font::named("HelveticaNeue", 14));
    textField_->setPlaceholder("请输入...");
    textField_->setBorderWidth(0.6);
    textField_->setBorderColor(kBorder);
    textField_->setCornerRadius(8);
    textField_->setReturnKeyType(ui::ReturnKeyType::Send);
    textField_->setDelegate(std::dynamic_pointer_cast<KeyBordVIew>(shared_from_this()));
    auto toolbar = std::make_shared<ui::Toolbar>();
    toolbar->setItems({ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                       ui::BarButtonItem::withTitle("完成", ui::BarButtonItemStyle::Bordered,
                                                    [this](ui::BarButtonItem&) { textkeyBordHide(); })});
    toolbar->sizeToFit();
    textField_->setInputAccessoryView(toolbar);
    addSubview(textField_);

    addBtn_ = buttonWith("chat_bottom_up_nor.png", "chat_bottom_up_press.png", [this] { addBtnPress(); });
    addBtn_->setFrame({W - 36, 0, 33, 33});
    addBtn_->setTag(kAddTag);
    addBtn_->setCenter({addBtn_->center().x, H * 0.5});
    addSubview(addBtn_);

    // The talk button copies the field's final frame, so it must be built after the field is
    // centred. It starts hidden, which is the state voiceBtnPress() reads as text mode.
    speakBtn_ = std::make_shared<ui::Button>();
    speakBtn_->setFrame(textField_->frame());
    speakBtn_->setHidden(true);
    speakBtn_->setTitle("按住说话");
    speakBtn_->setTitle("松开 结束", ui::ControlStateHighlighted);
    speakBtn_->titleLabel().setFont(gfx::Font::boldSystemFont(25));
    speakBtn_->setTitleColor(gfx::Color::gray());
    speakBtn_->setTitleColor(gfx::Color::red(), ui::ControlStateHighlighted);
    speakBtn_->setBorderWidth(0.5);
    speakBtn_->setBorderColor(kBorder);
    speakBtn_->setCornerRadius(8);
    // Ties one touch event of the talk button to one delegate method through a member pointer.
    // Press starts a recording and release inside ends it; sliding off, sliding back and releasing
    // outside each have their own call, so the delegate must follow the sequence itself.
    auto forward = [this](unsigned event, void (KeyBordVIewDelegate::*call)()) {
        speakBtn_->addTarget(this, event, [this, call](ui::Control&) {
            if (auto d = delegate_.lock()) (d.get()->*call)();
        });
    };
    forward(ui::ControlEventTouchDown, &KeyBordVIewDelegate::beginRecord);
    forward(ui::ControlEventTouchUpInside, &KeyBordVIewDelegate::finishRecord);
    forward(ui::ControlEventTouchDragExit, &KeyBordVIewDelegate::cancleRecord);
    forward(ui::ControlEventTouchDragEnter, &KeyBordVIewDelegate::ReRecord);
    forward(ui::ControlEventTouchUpOutside, &KeyBordVIewDelegate::touchOut);
    addSubview(speakBtn_);

    // Runs last so that it reaches all the controls added above. With them disabled, touches are
    // left to the bar itself, where touchesBegan() answers them.
    if (cannotEdit_)
        for (const auto& v : subviews()) v->setUserInteractionEnabled(false);
}

// The talk button's hidden flag decides the direction. The switch's picture shows the mode a press
// leads to: a keyboard while talking, a voice sign while typing.
void KeyBordVIew::voiceBtnPress() {
    if (speakBtn_->isHidden()) {
        speakBtn_->setHidden(false);
        textField_->setHidden(true);
        voiceBtn_->setImage(gfx::Image::named("chat_bottom_keyboard_nor.png"));
        voiceBtn_->setImage(gfx::Image::named("chat_bottom_keyboard_press.png"), ui::ControlStateHighlighted);
    } else {
        speakBtn_->setHidden(true);
        textField_->setHidden(false);
        voiceBtn_->setImage(gfx::Image::named("chat_bottom_voice_nor.png"));
        voiceBtn_->setImage(gfx::Image::named("voice_other_normal.png"), ui::ControlStateHighlighted);
    }
}

void KeyBordVIew::addBtnPress() {
    if (auto d = delegate_.lock()) d->addBtnClick();
}

void KeyBordVIew::textkeyBordHide() { textField_->resignFirstResponder(); }

// The delegate is told before editing starts but cannot veto it, since the answer is true in
// either case.
bool KeyBordVIew::textFieldShouldBeginEditing(ui::TextField& field) {
    if (auto d = delegate_.lock()) d->KeyBordViewTextFiledBegin(*this, field);
    return true;
}

bool KeyBordVIew::textFieldShouldReturn(ui::TextField& field) {
    if (auto d = delegate_.lock()) d->KeyBordViewTextFiledReturn(*this, field);
    return true;
}

void KeyBordVIew::touchesBegan(const ui::TouchSet& touches) {
    if (cannotEdit_) {
        // Without a current alerts object the touch is still swallowed, just without a message;
        // the base class does not see it.
        if (auto alerts = frame::FrameAlerts::current()) alerts->showProgressError("当前作业不可作答");
        return;
    }
    ui::View::touchesBegan(touches);
}

}  // namespace homework

// KeyBordVIew: the input bar under the answer list: a switch between the text
// field and the hold-to-talk button, the text field (return sends), the
// hold-to-talk button and the add button for photos and videos. It stores
// nothing: every action goes to its delegate, the answer screen. A read-only bar
// takes no input and answers a touch with "当前作业不可作答".
//
// Owned by the answer screen's view, built once per screen; the delegate is held
// weakly. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace homework {

class KeyBordVIew;

class KeyBordVIewDelegate {
public:
    virtual ~KeyBordVIewDelegate() = default;
    virtual void KeyBordViewTextFiledBegin(KeyBordVIew&, ui::TextField&) {}
    virtual void KeyBordViewTextFiledReturn(KeyBordVIew&, ui::TextField&) {}
    virtual void beginRecord() {}
    virtual void finishRecord() {}
    virtual void cancleRecord() {}
    virtual void ReRecord() {}
    virtual void touchOut() {}
    virtual void addBtnClick() = 0;
};

class KeyBordVIew : public ui::View, public ui::TextFieldDelegate {
public:
    // Tags of the switch and the add button, for scripted tours.
    static constexpr int kVoiceTag = 914;
    static constexpr int kAddTag = 913;

    KeyBordVIew(const gfx::Rect& frame, bool isCanEdit);
    std::string className() const override { return "KeyBordVIew"; }
    // The text field's delegate is the bar itself; call once the bar is shared.
    void initialData();

    void setDelegate(std::weak_ptr<KeyBordVIewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<KeyBordVIewDelegate> delegate() const { return delegate_.lock(); }

    void voiceBtnPress();
    void addBtnPress();
    void textkeyBordHide();

    bool cannotEdit() const { return cannotEdit_; }
    const std::shared_ptr<ui::Button>& voiceBtn() const { return voiceBtn_; }
    const std::shared_ptr<ui::Button>& speakBtn() const { return speakBtn_; }
    const std::shared_ptr<ui::Button>& addBtn() const { return addBtn_; }
    const std::shared_ptr<ui::TextField>& textField() const { return textField_; }

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void touchesBegan(const ui::TouchSet& touches) override;

private:
    std::shared_ptr<ui::Button> buttonWith(const char* normal, const char* highlighted, std::function<void()> action);

    bool cannotEdit_;
    std::weak_ptr<KeyBordVIewDelegate> delegate_;
    std::shared_ptr<ui::Button> voiceBtn_, speakBtn_, addBtn_;
    std::shared_ptr<ui::TextField> textField_;
};

}  // namespace homework

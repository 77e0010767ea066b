// KWChatSessionInputBarControl: the strip at the bottom of a chat screen: a voice /
// keyboard switch, a text view that grows from one to three lines (36, 55, 70 points;
// the bar 50, 69, 84) upwards with its bottom edge fixed, a hold-to-talk button in
// the text view's place in voice mode, an emoji button and a plus button, ordered by
// one of nine styles. It reports every action and every change of its own frame to
// its delegate and relays the keyboard's show and hide inside the keyboard's own
// animation; the host places it and decides what lies under it.
//
// Made with create() (the text view's delegate is the bar itself); owned by the host's
// view, which it holds only weakly (its context and client views), as it holds its
// delegate. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "messaging/chat/KWPublicServicePopupMenuView.h"
#include "messaging/chat/KWTextView.h"
#include "messaging/client/publicservice/KWPublicServiceMenu.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

class KWChatSessionInputBarControl;

// Every method is optional (the defaults do nothing).
class KWChatSessionInputBarControlDelegate {
public:
    virtual ~KWChatSessionInputBarControlDelegate() = default;
    virtual void keyboardWillShowWithFrame(const gfx::Rect& /*keyboardFrame*/) {}
    virtual void keyboardWillHide() {}
    virtual void chatSessionInputBarControlContentSizeChanged(const gfx::Rect& /*frame*/) {}
    // Answers whether it is implemented: the Send key hands text over only then.
    virtual bool didTouchKeyboardReturnKey(KWChatSessionInputBarControl&, const std::string& /*text*/) { return false; }
    virtual void didTouchEmojiButton(ui::Button&) {}
    virtual void didTouchAddtionalButton(ui::Button&) {}
    virtual void didTouchSwitchButton(bool /*voiceMode*/) {}
    virtual void didTouchRecordButon(ui::Button&, unsigned /*event*/) {}
    virtual void inputTextViewShouldChangeTextInRange(ui::TextView&, ui::TextRange, const std::string&) {}
    // The public-service form: the switch flipped (true when the menu row now shows),
    // and a menu button without sub-items or a pop-up sub-item chosen.
    virtual void didTouchPubSwitchButton(bool /*menuShowing*/) {}
    virtual void onPublicServiceMenuItemSelected(const std::shared_ptr<const KWPublicServiceMenuItem>&) {}
};

// Type 1 is the public-service form: a 40-point switch on the left flips between the
// input row and a row of the account's menu buttons (shown first); a group button
// opens the pop-up of its sub-items above it in the host (client) view.
class KWChatSessionInputBarControl : public ui::View,
                                     public ui::TextViewDelegate,
                                     public KWPublicServicePopupMenuItemSelectedDelegate {
public:
    static constexpr double kTextHeights[3] = {36, 55, 70};
    // The voice/keyboard switch, for scripts.
    static constexpr int kSwitchButtonTag = 1104;

    static std::shared_ptr<KWChatSessionInputBarControl> create(const gfx::Rect& frame,
                                                                std::shared_ptr<ui::View> contextView, int type,
                                                                int style);
    explicit KWChatSessionInputBarControl(const gfx::Rect& frame);
    ~KWChatSessionInputBarControl() override;
    std::string className() const override { return "KWChatSessionInputBarControl"; }

    void setDelegate(std::weak_ptr<KWChatSessionInputBarControlDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KWChatSessionInputBarControlDelegate> delegate() const { return delegate_.lock(); }
    std::weak_ptr<ui::View> clientView;
    // The view the bar was made for (the host's, which owns the bar): held weakly.
    std::shared_ptr<ui::View> contextView() const { return contextView_.lock(); }
    const std::shared_ptr<ui::View>& inputContainerView() const { return container_; }
    const std::shared_ptr<ui::Button>& switchButton() const { return switchButton_; }
    const std::shared_ptr<ui::Button>& recordButton() const { return recordButton_; }
    const std::shared_ptr<KWTextView>& inputTextView() const { return textView_; }
    const std::shared_ptr<ui::Button>& emojiButton() const { return emojiButton_; }
    const std::shared_ptr<ui::Button>& additionalButton() const { return additionalButton_; }
    float currentPositionY = 0;
    float originalPositionY = 0;
    float inputTextview_height = 36;
    int type() const { return type_; }
    int style() const { return style_; }

    // Rebuilds the bar from nothing (what was typed is lost). Type 0 is the plain bar;
    // any other type leaves it empty. Styles outside 0-8 are laid out as style 0.
    void setInputBarType(int type, int style);
    void resetInputBar();

    void switchInputBoxOrRecord();
    // The growth rule: the height the text view takes for a change of `text` at `range`.
    void changeInputViewFrame(std::u16string_view text, ui::TextRange range);
    // The height of `text` in the 16-point system font within `maxSize`.
    static gfx::Size TextViewAutoCalculateRectWith(const std::string& text, double fontSize, gfx::Size maxSize);

    // ---- the public-service form (type 1) ----------------------------------------------
    const std::shared_ptr<ui::Button>& pubSwitchButton() const { return pubSwitchButton_; }
    const std::shared_ptr<ui::View>& menuContainerView() const { return menuContainer_; }
    const std::shared_ptr<KWPublicServiceMenu>& publicServiceMenu() const { return publicServiceMenu_; }
    // Rebuilds the menu row from the menu's items, left to right.
    void setPublicServiceMenu(std::shared_ptr<KWPublicServiceMenu> menu);
    // Created on first use, with the bar as its delegate.
    const std::shared_ptr<KWPublicServicePopupMenuView>& publicServicePopupMenu();
    void dismissPublicServiceMenuPopupView();
    void pubSwitchValueChanged();
    // A tap on the menu button `cell` (tagged with its item's index).
    void onMenuGroupPushed(const ui::View& cell);
    void onPublicServiceMenuItemSelected(const std::shared_ptr<const KWPublicServiceMenuItem>& item) override;
    bool canBecomeFirstResponder() const override { return true; }

    // Gives the text view the height `h` (36 to 70) and the bar and its container
    // h + 14, growing upwards from originalPositionY; with `notify` the delegate hears
    // of the bar's new frame.
    void applyTextHeight(double h, bool notify);

    // ui::TextViewDelegate
    bool shouldChangeTextInRange(ui::TextView&, ui::TextRange range, const std::string& text) override;
    void textViewDidChange(ui::TextView&) override;

private:
    void configInputContainerView();
    void buildPublicServiceForm(int style);
    void setLayoutForInputContainerView(int style);
    void registerForNotifications();
    void keyboardNotification(const base::Notification& n, bool show);

    std::weak_ptr<KWChatSessionInputBarControlDelegate> delegate_;
    std::weak_ptr<ui::View> contextView_;
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::Button> switchButton_, recordButton_, emojiButton_, additionalButton_;
    std::shared_ptr<KWTextView> textView_;
    std::shared_ptr<ui::Button> pubSwitchButton_;
    std::shared_ptr<ui::View> menuContainer_;
    std::shared_ptr<KWPublicServiceMenu> publicServiceMenu_;
    std::shared_ptr<KWPublicServicePopupMenuView> popupMenu_;
    int type_ = 0, style_ = 0;
    base::NotificationCenter::Token showToken_, hideToken_;
};

// AlertView: a modal alert with a title, a message and buttons. show() needs no
// view: the alert covers the key window (when there is one) and is listed among
// the visible alerts, so objects that are not screens can raise one too. Button
// indexes: the cancel button (when given) is 0, the other buttons follow in order.
// A press calls the delegate's clickedButtonAtIndex, then the handler, then
// dismisses (willDismiss, didDismiss).
//
// A visible alert keeps itself alive until dismissed. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class AlertView;
class ItemButton;
class Label;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, long /*index*/) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, long /*index*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, long /*index*/) {}
};

class AlertView : public View {
public:
    using Handler = std::function<void(AlertView&, long index)>;

    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate = {},
              std::optional<std::string> cancelButtonTitle = std::nullopt,
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;
    std::string className() const override { return "AlertView"; }

    const std::string& title() const { return title_; }
    void setTitle(std::string t) {
        title_ = std::move(t);
        rebuild();
    }
    const std::string& message() const { return message_; }
    void setMessage(std::string m) {
        message_ = std::move(m);
        rebuild();
    }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    // Runs after the delegate's clickedButtonAtIndex.
    void setHandler(Handler h) { handler_ = std::move(h); }

    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long index) {
        cancelIndex_ = index;
        rebuild();
    }
    long firstOtherButtonIndex() const;

    void show();
    bool isVisible() const { return visible_; }
    // Dismisses as if the button was pressed, without the clicked call.
    void dismissWithClickedButtonIndex(long index, bool animated);
    // A press on button `index`, as a tap makes it.
    void pressButtonAtIndex(long index);
    // Presses the cancel button (the only button when there is one); an alert that
    // offers neither stays up, waiting for its answer.
    bool closeOverlay() override;

    // --- tests ----------------------------------------------------------------------
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static std::shared_ptr<AlertView> topAlert();
    // Presses the top alert's button with that title; false when there is none.
    static bool pressButton(const std::string& title);
    // Drops every visible alert without calls (between tests).
    static void dismissAll();

    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    void rebuild();
    gfx::Rect boxFrame() const;

    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    Handler handler_;
    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::shared_ptr<ItemButton>> buttonViews_;
    std::vector<std::shared_ptr<View>> separators_;
};

}  // namespace ui

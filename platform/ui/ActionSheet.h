// ActionSheet: a list of choices sliding up from the bottom of a view's window.
// Button indexes: the destructive button (when given) is 0, the other buttons
// follow, the cancel button comes last. A press calls the delegate's
// clickedButtonAtIndex, then dismisses. The titles are readable before it shows
// (willPresentActionSheet may list them).
//
// A visible sheet keeps itself alive until dismissed. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class ActionSheet;
class ItemButton;

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, long /*index*/) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, long /*index*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, long /*index*/) {}
};

class ActionSheet : public View {
public:
    ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles);
    ~ActionSheet() override;
    std::string className() const override { return "ActionSheet"; }

    const std::optional<std::string>& title() const { return title_; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
    void setHandler(std::function<void(ActionSheet&, long)> h) { handler_ = std::move(h); }
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle s) { style_ = s; }

    // Added before the cancel button, which stays last.
    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(titles_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return cancelIndex_; }
    long destructiveButtonIndex() const { return destructiveIndex_; }
    long firstOtherButtonIndex() const;

    // Shows over `view`'s window (the key window when the view has none).
    void showInView(View* view);
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(long index, bool animated);
    void pressButtonAtIndex(long index);
    // Cancels, as a tap outside the panel does.
    bool closeOverlay() override;

    // --- tests --------------------------------------------------------------------
    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
    static std::shared_ptr<ActionSheet> topSheet();
    static bool pressButton(const std::string& title);
    static void dismissAll();

    void layoutSubviews() override;
    void touchesEnded(const TouchSet& touches) override;

private:
    void rebuild();

    std::optional<std::string> title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::function<void(ActionSheet&, long)> handler_;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    std::vector<std::string> titles_;
    long cancelIndex_ = -1, destructiveIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<View> panel_;
    std::vector<std::shared_ptr<View>> rows_;
};

}  // namespace ui

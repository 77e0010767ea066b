// PHTextView: a text view with a placeholder: a light grey hint that shows while the
// view is empty and goes as soon as the user types. While the hint shows, the view's
// text is the hint itself (callers check isUsingPlaceholder first), the caret stays at
// the beginning, and paste is the only edit action offered. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/TextView.h"

namespace frame {

class PHTextView : public ui::TextView {
public:
    static std::shared_ptr<PHTextView> make(const gfx::Rect& frame);
    explicit PHTextView(const gfx::Rect& frame);
    std::string className() const override { return "PHTextView"; }

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& text);
    const gfx::Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const gfx::Color& c) { placeholderColor_ = c; }
    bool isUsingPlaceholder() const { return usingPlaceholder_; }
    bool isSettingPlaceholder() const { return settingPlaceholder_; }
    const std::string& lastText() const { return lastText_; }

    void setTextColor(const gfx::Color& c) override;
    void setAutocorrectionType(ui::AutocorrectionType t) override;
    void setSelectedRange(ui::TextRange r) override;
    bool canPerformAction(const std::string& action, const void* sender) const override;

    void didBeginEditing();
    void didEndEditing();
    void textDidChange();
    void setupPlaceholder();
    void sendCursorToBeginning();
    void sendCursorToEnd();
    void cursorToBeginning();
    void cursorToEnd();

protected:
    // The hint goes while an input method composes, as it does once text is typed.
    bool drawsTextWhileComposing() const override { return !usingPlaceholder_; }

private:
    void observe();

    std::string placeholder_;
    gfx::Color placeholderColor_ = gfx::Color::lightGray();
    gfx::Color originalTextColor_;
    ui::AutocorrectionType originalCorrection_ = ui::AutocorrectionType::Default;
    std::string lastText_;
    bool usingPlaceholder_ = false;
    bool settingPlaceholder_ = false;
    std::vector<base::NotificationCenter::Token> tokens_;
};

}  // namespace frame

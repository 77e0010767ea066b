// DatePickerView: the birthday pop-up of the information editor: a dimmed backdrop
// (a tap closes without a date), a white panel with a date wheel and "完成", which
// hands the chosen date ("yyyy-MM-dd") to the delegate when the wheel was turned.
// Owned by its superview; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/View.h"

namespace account {

class ChoseDateDelegate {
public:
    virtual ~ChoseDateDelegate() = default;
    virtual void PickDate(const std::string& date) = 0;
};

class DatePickerView : public ui::View {
public:
    DatePickerView(const gfx::Rect& frame, std::weak_ptr<ChoseDateDelegate> delegate);
    std::string className() const override { return "DatePickerView"; }

    void chooseDate(ui::DatePicker& picker);
    void Finished();
    void removeSelf();
    // Closes as a tap on the dimmed area does.
    bool closeOverlay() override {
        removeSelf();
        return true;
    }

    const std::optional<std::string>& PickedData() const { return picked_; }
    const std::shared_ptr<ui::DatePicker>& ASdatePicker() const { return picker_; }
    const std::shared_ptr<ui::Control>& backdrop() const { return backdrop_; }
    const std::shared_ptr<ui::Button>& doneButton() const { return done_; }

private:
    std::weak_ptr<ChoseDateDelegate> delegate_;
    std::shared_ptr<ui::Control> backdrop_;
    std::shared_ptr<ui::DatePicker> picker_;
    std::shared_ptr<ui::Button> done_;
    std::optional<std::string> picked_;
};

}  // namespace account

// ChangePhoneViewController: the first step of changing the bound phone: a check
// code sent to the old number ("sendUnbindCellPhoneCheckCode", then the 60 s
// countdown) and confirmed ("checkUnbindCellPhoneCheckCode"), after which the bind
// screen for the new number opens on top. The old number is shown only.
// Main thread only.
#pragma once

#include "account/PhoneScreen.h"

namespace account {

class ChangePhoneViewController : public PhoneScreen {
public:
    std::string className() const override { return "ChangePhoneViewController"; }
    // The bound number; called before the screen is shown.
    void OldPhone(const std::string& phone) { phone_ = phone; }
    void viewDidLoad() override;

    long numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    long numberOfRowsInSection(ui::TableView&, long section) override { return section == 0 ? 1 : 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override {
        return section == 0 ? 1 : 2;
    }

    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    void getVerifyCode() override;
    void SendNext();
    void keyBordHide() override;
    void BackToPre() override;

    const std::shared_ptr<ui::TextField>& TF_Phone() const { return phoneField_; }
    const std::shared_ptr<ui::TextField>& TF_Code() const { return codeField_; }
    const std::shared_ptr<ui::Button>& Btn_Next() const { return next_; }

private:
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::TextField> phoneField_, codeField_;
    std::shared_ptr<ui::Button> next_;
};

}  // namespace account

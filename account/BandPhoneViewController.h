// BandPhoneViewController: binds a new mobile phone to the account: the number, a
// check code sent to it ("sendBindCellPhoneCheckCode", then the 60 s countdown) and
// "确定" ("bindCellPhoneCheckCode"). After binding, or by the back button, it
// returns to the personal information screen below it. Main thread only.
#pragma once

#include "account/PhoneScreen.h"

namespace account {

class BandPhoneViewController : public PhoneScreen {
public:
    std::string className() const override { return "BandPhoneViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long numberOfRowsInSection(ui::TableView&, long) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 1; }

    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    void getVerifyCode() override;
    void SendVerify();
    void keyBordHide() override;
    // Back to the personal information screen below (one screen back when there is none).
    void BackToPre() override;

    const std::shared_ptr<ui::TextField>& TF_newPhone() const { return phoneField_; }
    const std::shared_ptr<ui::TextField>& TF_VerifyCode() const { return codeField_; }
    const std::shared_ptr<ui::Button>& Btn_OK() const { return ok_; }

private:
    void store(ui::TextField& field, const std::string& text);

    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::TextField> phoneField_, codeField_;
    std::shared_ptr<ui::Button> ok_;
};

}  // namespace account

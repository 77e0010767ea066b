// EditInfViewController: the information editor: nine editable rows (the main
// number, the birthday through a date pop-up, and the family's numbers). An edit that
// gives an item a new value marks it; "保存" checks every marked phone number and
// sends only the marked items ("saveUserInfo"); a relative's row that was emptied
// clears that number. Marks stay after a save. After the alert of a refused number
// the keyboard goes back to the row that had it.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountReply.h"
#include "account/DatePickerView.h"
#include "account/KeyboardShift.h"
#include "account/PersonInfMode.h"
#include "account/StuInfMode.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace account {

class EditInfViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::TextFieldDelegate,
                              public ChoseDateDelegate {
public:
    std::string className() const override { return "EditInfViewController"; }

    void InitInf(const std::optional<PersonInfMode>& person);
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(items_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 1; }

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    void PickDate(const std::string& date) override;

    void keyBordHide();
    void SaveInf();
    void BackToPre();

    // The change rule: a different text becomes the item's content and marks it.
    void applyText(long row, const std::string& text);

    const std::vector<std::shared_ptr<StuInfMode>>& InfArr() const { return items_; }
    const std::shared_ptr<ui::TableView>& EITableView() const { return table_; }
    const std::optional<PersonInfMode>& personinf() const { return person_; }

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    // A marked item the save may send.
    static bool acceptable(const StuInfMode& item);
    void saveReply(const AccountReply& reply);

    std::optional<PersonInfMode> person_;
    std::vector<std::shared_ptr<StuInfMode>> items_;
    std::shared_ptr<ui::TableView> table_;
    std::weak_ptr<ui::TextField> current_;
    std::unique_ptr<KeyboardShift> shift_;
};

}  // namespace account

// ChangePasswordViewController: changes the account's password ("changePwd"): the
// current password and the new one twice, checked for presence and agreement before
// anything is sent. The passwords go in the request's body, never in its address,
// and are kept only in the fields and the three texts taken from them. The server's
// "changePwdResult" decides: 0 done (the screen closes), 1 wrong current password,
// 2 the new ones differ; a reply without a result changes nothing. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/AccountReply.h"
#include "account/KeyboardShift.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace account {

class ChangePasswordViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::TextFieldDelegate {
public:
    std::string className() const override { return "ChangePasswordViewController"; }
    void viewDidLoad() override;

    long numberOfRowsInSection(ui::TableView&, long) override { return 4; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 1; }

    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    void keyBordHide();
    void SendOk();
    void BackToPre();

    const std::shared_ptr<ui::TextField>& TF_curPassword() const { return cur_; }
    const std::shared_ptr<ui::TextField>& TF_newPassword() const { return new_; }
    const std::shared_ptr<ui::TextField>& TF_confPassword() const { return conf_; }
    const std::shared_ptr<ui::Button>& Btn_Ok() const { return ok_; }

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    void InitCPTableView();
    void store(ui::TextField& field);
    void alert(const std::string& message);
    void changeReply(const AccountReply& reply);

    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::TextField> cur_, new_, conf_;
    std::shared_ptr<ui::Button> ok_;
    std::weak_ptr<ui::TextField> nowtext_;
    gfx::Rect textFrame_;
    std::optional<std::string> curText_, newText_, confText_;
    std::unique_ptr<KeyboardShift> shift_;
};

}  // namespace account

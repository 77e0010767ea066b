// CardManageViewController: the pick-up card list: the child's portrait and name,
// the cards with their holders' roles (fetched again each time the screen shows),
// a "修改" per card that opens the change screen, and "添加新卡" for the bind screen.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/CardInfo.h"
#include "account/CardInfoCell.h"
#include "platform/base/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace account {

class CardManageViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public CardCellDelegate {
public:
    static constexpr int kAddTag = 960;

    std::string className() const override { return "CardManageViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataArr_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return CardInfoCell::kHeight;
    }

    void getUserCardList();
    void modifyCardId(const std::string& cardId, const std::string& role) override;
    void addBtnClick();
    void BackToPre();

    const std::vector<CardInfo>& dataArr() const { return dataArr_; }
    const std::shared_ptr<ui::TableView>& tabelView() const { return table_; }
    const std::shared_ptr<ui::ImageView>& headImageView() const { return head_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return name_; }

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    void listReply(const base::Json& reply);

    std::vector<CardInfo> dataArr_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::ImageView> head_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Button> add_;
};

}  // namespace account

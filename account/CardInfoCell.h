// CardInfoCell: one row of the card list: the card number, its holder's role name
// and a "修改" button that asks the delegate to open the card for a change.
// Owned by its table; the delegate is held weakly. Main thread only.
#pragma once

#include <memory>

#include "account/CardInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace account {

class CardCellDelegate {
public:
    virtual ~CardCellDelegate() = default;
    virtual void modifyCardId(const std::string& cardId, const std::string& role) = 0;
};

class CardInfoCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 60;

    // A cell of the table's pool, or a new one.
    static std::shared_ptr<CardInfoCell> cellWithTableView(ui::TableView& table);
    CardInfoCell();
    std::string className() const override { return "CardInfoCell"; }

    void setCardInfo(const CardInfo& info);
    const CardInfo& cardInfo() const { return info_; }
    void setDelegate(std::weak_ptr<CardCellDelegate> d) { delegate_ = std::move(d); }
    void modifyBtnClick();

    const std::shared_ptr<ui::Label>& cardIdLabel() const { return cardIdLabel_; }
    const std::shared_ptr<ui::Label>& roleLabel() const { return roleLabel_; }
    const std::shared_ptr<ui::Button>& modifyButton() const { return modify_; }

    void layoutSubviews() override;

private:
    CardInfo info_;
    std::weak_ptr<CardCellDelegate> delegate_;
    std::shared_ptr<ui::Label> cardIdLabel_, roleLabel_;
    std::shared_ptr<ui::Button> modify_;
};

}  // namespace account

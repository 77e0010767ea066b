// AgeBandListViewController: a list of one first-level category's resources for
// an age band chosen on the screen itself (its own age button and pop-up). The
// list is asked for again each time the screen is about to appear and shown in a
// new table. A download here always fetches the file (replacing a copy that is
// there) and a downloaded html page opens in the web page screen.
//
// TreasuryOfKnowledgeViewController ("育儿经") and TeachingResearchViewController
// ("教研通") are the two lists; the mine page pushes them. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "library/ChoseAgeView.h"
#include "library/LibraryCodes.h"
#include "library/ResourceListScreen.h"
#include "platform/ui/Label.h"

namespace library {

class AgeBandListViewController : public ResourceListScreen, public ChoseAgeDelegate {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void GetCate2Data();
    void LibTableViewWith(const ResourceList& list);
    void ChoseAge();
    void ChoseAge(const std::string& band) override;
    void SetAge(const std::string& band);

    const std::string& BLcateId() const { return BLcateId_; }
    const std::map<std::string, std::string>& ReqInfArr() const { return ReqInfArr_; }
    const std::shared_ptr<ui::Label>& AgeBtnText() const { return AgeBtnText_; }
    const std::shared_ptr<ui::TableView>& TBTableView() const { return TBTableView_; }
    const std::shared_ptr<ChoseAgeView>& agePopUp() const { return popUp_; }
    ResourceList& shownResources() override { return BLShowLibArr_; }
    ui::TableView* resourceTable() const override { return TBTableView_.get(); }

    long numberOfRowsInSection(ui::TableView&, long) override { return long(BLShowLibArr_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

protected:
    AgeBandListViewController(FirstLevelCategory category, bool heightRows);
    virtual double rowHeight();

private:
    FirstLevelCategory category_;
    bool heightRows_;  // rows are a share of the view's height, not its width
    std::string BLcateId_;
    double H_ = 0;
    std::map<std::string, std::string> ReqInfArr_;
    std::shared_ptr<ui::Label> AgeBtnText_;
    std::shared_ptr<ui::TableView> TBTableView_;
    std::shared_ptr<ChoseAgeView> popUp_;
    ResourceList BLCate2LibaryArr_, BLShowLibArr_;
};

class TreasuryOfKnowledgeViewController : public AgeBandListViewController {
public:
    TreasuryOfKnowledgeViewController() : AgeBandListViewController(LibraryCodes::kParenting, false) {}
    std::string className() const override { return "TreasuryOfKnowledgeViewController"; }
};

class TeachingResearchViewController : public AgeBandListViewController {
public:
    TeachingResearchViewController() : AgeBandListViewController(LibraryCodes::kTeaching, true) {}
    std::string className() const override { return "TeachingResearchViewController"; }
};

// The age button of the library's bars: a bordered, rounded button with the band
// in a label over it, sized from the navigation bar's height.
std::shared_ptr<ui::Button> makeAgeButton(double barHeight, std::shared_ptr<ui::Label>& caption);

}  // namespace library

// CategoryTabViewController: one category browser tab of the library (listening,
// watching, learning): a scrolling bar of second-level categories, the grid of the
// chosen one's albums (one or two rows, "更多>>" opening the whole grid beyond
// eight) and the resource rows of the chosen category or album for the age band.
// A band chosen before the tab's view has loaded is kept and used by its first
// requests; nothing is sent before the view loads.
//
// ListeningViewController, LookViewController and StudyViewController are the three
// tabs. Made by the library entry; main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/SignInGeneration.h"
#include "library/LibraryCodes.h"
#include "library/ResourceListScreen.h"
#include "library/TreasuryMode.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ScrollView.h"

namespace library {

class CategoryTabViewController : public ResourceListScreen,
                                  public ui::CollectionViewDataSource,
                                  public ui::CollectionViewDelegate,
                                  public ui::AlertViewDelegate {
public:
    using Entry = std::shared_ptr<TreasuryMode>;

    CategoryTabViewController(FirstLevelCategory category, bool pagedBar);

    void viewDidLoad() override;

    void GetCate1Data();
    void GetCate2Data();
    void GetCate3DataWith(const std::string& cate3Id);
    void SetLevelTwoButons();
    void SetLevelThreeButons(const std::string& cate2Id);
    void Cate2But(ui::Button& button);
    void LibTableViewWith(const ResourceList& list);
    void SetAge(const std::string& band);

    const std::string& BLcateId() const { return BLcateId_; }
    // "tokenId", "ageCate", "cate1Id", "cate2Id".
    const std::map<std::string, std::string>& ReqInfArr() const { return ReqInfArr_; }
    const std::vector<Entry>& TBCate2BtnArr() const { return TBCate2BtnArr_; }
    const std::vector<Entry>& TBCate3BtnArr() const { return TBCate3BtnArr_; }
    const std::vector<Entry>& TBCate3BtnPartArr() const { return TBCate3BtnPartArr_; }
    const std::shared_ptr<ui::ScrollView>& BtnCate2BtnView() const { return BtnCate2BtnView_; }
    const std::shared_ptr<ui::CollectionView>& BtnCate3BtnView() const { return BtnCate3BtnView_; }
    const std::shared_ptr<ui::TableView>& TBTableView() const { return TBTableView_; }
    ResourceList& shownResources() override { return BLShowLibArr_; }
    ui::TableView* resourceTable() const override { return TBTableView_.get(); }

    // Table
    long numberOfRowsInSection(ui::TableView&, long) override { return long(BLShowLibArr_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell&, const ui::IndexPath&) override;
    // Grid
    long numberOfItemsInSection(ui::CollectionView&, long) override { return long(TBCate3BtnPartArr_.size()); }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    // The signed-in-elsewhere alert.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) override;

private:
    void CateBtn2View();
    void CateBtn3View();
    void LibTableView();
    void categoryReply(const base::Json& reply);
    std::shared_ptr<CategoryTabViewController> self();
    double W() const;
    double navBottom() const;

    std::string BLcateId_;
    bool pagedBar_;
    std::map<std::string, std::string> ReqInfArr_;
    std::string pendingAgeCate_{LibraryCodes::kFirstAgeCode};
    std::vector<Entry> TBCate2BtnArr_, TBCate3BtnArr_, TBCate3BtnPartArr_;
    ResourceList BLCate2LibaryArr_, BLCate3LibaryArr_, BLShowLibArr_;
    std::shared_ptr<ui::ScrollView> BtnCate2BtnView_;
    std::shared_ptr<ui::CollectionView> BtnCate3BtnView_;
    std::shared_ptr<ui::TableView> TBTableView_;
    // The sign-in whose signed-in-elsewhere alert is up: its answer means nothing
    // once another sign-in or a sign-out has come.
    std::optional<frame::SignInGeneration> reloginAsked_;
};

class ListeningViewController : public CategoryTabViewController {
public:
    ListeningViewController() : CategoryTabViewController(LibraryCodes::kListening, false) {}
    std::string className() const override { return "ListeningViewController"; }
};

class LookViewController : public CategoryTabViewController {
public:
    LookViewController() : CategoryTabViewController(LibraryCodes::kWatching, false) {}
    std::string className() const override { return "LookViewController"; }
};

class StudyViewController : public CategoryTabViewController {
public:
    StudyViewController() : CategoryTabViewController(LibraryCodes::kLearning, true) {}
    std::string className() const override { return "StudyViewController"; }
};

}  // namespace library

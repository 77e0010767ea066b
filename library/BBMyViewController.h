// BBMyViewController: the library's "我的" tab: four rows (favourites, downloads,
// and the parenting and teaching-research lists). Each time it is about to appear
// it asks the server for the user's favourites and downloads and puts them into
// the favourites keeper, whose counts the first two rows show. Made by the library
// entry; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace library {

class BBMyViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::string className() const override { return "BBMyViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void InitTableView();
    void GetMyFavorList();
    void GetMyLibDownList();

    const std::shared_ptr<ui::TableView>& TBMyTableView() const { return TBMyTableView_; }

    long numberOfRowsInSection(ui::TableView&, long) override { return long(TBMyDataArr_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 50; }
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 1; }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    void getList(const char* command, bool favourites);

    double H_ = 0;
    std::vector<std::string> TBMyDataArr_;
    std::shared_ptr<ui::TableView> TBMyTableView_;
};

}  // namespace library

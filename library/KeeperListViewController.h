// KeeperListViewController: a list whose rows are one of the favourites keeper's
// lists itself (not a copy): MyFavorViewController, the favourites ("我的收藏"),
// and MyLibDownLoadViewController, the downloaded resources ("我的缓存"). Rows are
// filled without the download state; every row index is checked against the list
// as it is now, and the table is redrawn when the keeper's lists have changed
// since it was last drawn, so no row past the end is drawn or chosen. Pushed by
// the mine page; main thread only.
#pragma once

#include <memory>
#include <string>

#include "library/ResourceListScreen.h"

namespace library {

class KeeperListViewController : public ResourceListScreen {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void GetArr();
    void InitTableView();

    void CollectionLib(long row, bool favoured) override;
    void resourceDownloadEnded(const std::string& libId, bool succeeded) override;

    const std::shared_ptr<ui::TableView>& TBTableView() const { return TBTableView_; }
    ResourceList& shownResources() override { return rows_ ? *rows_ : empty_; }
    ui::TableView* resourceTable() const override { return TBTableView_.get(); }

    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

protected:
    KeeperListViewController(std::string title, bool favourites, Behaviour behaviour);
    void redrawIfChanged();

private:
    std::string title_;
    bool favourites_;
    std::shared_ptr<ResourceList> rows_;
    ResourceList empty_;
    std::shared_ptr<ui::TableView> TBTableView_;
    unsigned long drawnRevision_ = 0;
};

class MyFavorViewController : public KeeperListViewController {
public:
    MyFavorViewController();
    std::string className() const override { return "MyFavorViewController"; }
};

class MyLibDownLoadViewController : public KeeperListViewController {
public:
    MyLibDownLoadViewController();
    std::string className() const override { return "MyLibDownLoadViewController"; }
};

}  // namespace library

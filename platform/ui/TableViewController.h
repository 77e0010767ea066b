// TableViewController: a screen whose view is a table, with itself as the table's
// data source and delegate. Subclasses override the data source and delegate
// calls. The first appearance loads the table's data; later appearances clear the
// selection when clearsSelectionOnViewWillAppear is on (the default).
// Shared like any controller; main thread only.
#pragma once

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}
    std::string className() const override { return "TableViewController"; }

    // Loads the view when needed.
    std::shared_ptr<TableView> tableView();
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool on) { clearsSelection_ = on; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    long numberOfRowsInSection(TableView&, long) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override { return nullptr; }

private:
    TableViewStyle style_;
    bool clearsSelection_ = true;
    bool loadedOnce_ = false;
};

}  // namespace ui

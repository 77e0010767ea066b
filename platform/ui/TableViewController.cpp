/*
 * Builds a table as the controller's view, wires the controller in as its data source and
 * delegate, and on each appearance either loads the data or clears the selection.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace ui {

// The cast is unchecked, so a subclass that overrides loadView must still set a TableView.
std::shared_ptr<TableView> TableViewController::tableView() { return std::static_pointer_cast<TableView>(view()); }

void TableViewController::loadView() {
    auto table = std::make_shared<TableView>(Screen::main().bounds(), style_);
    table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The controller is owned by a shared_ptr by the time its view loads.
    auto self = std::dynamic_pointer_cast<TableViewController>(weak_from_this().lock());
    if (self) {
        // These pointers share the controller's ownership count while pointing at one of its base
        // classes.
        table->setDataSource(std::shared_ptr<TableViewDataSource>(self, static_cast<TableViewDataSource*>(self.get())));
        table->setDelegate(std::shared_ptr<TableViewDelegate>(self, static_cast<TableViewDelegate*>(self.get())));
    }
    setView(table);
}

void TableViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto table = tableView();
    if (!loadedOnce_) {
        loadedOnce_ = true;
        table->reloadData();
    } else if (clearsSelection_) {
        for (const auto& p : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPath(p, animated);
    }
}

}  // namespace ui

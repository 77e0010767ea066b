// SearchDetailViewController: the resources of one album a search found, in one
// table that the user pulls down to load again. Rows download and open as every
// library list does. Pushed by the search results; main thread only.
#pragma once

#include <memory>
#include <string>

#include "library/AlbumMode.h"
#include "library/ResourceListScreen.h"
#include "platform/ui/RefreshControl.h"

namespace library {

class SearchDetailViewController : public ResourceListScreen {
public:
    SearchDetailViewController();
    std::string className() const override { return "SearchDetailViewController"; }

    void initTopicKey(AlbumMode album) { album_ = std::move(album); }
    void viewDidLoad() override;
    void initLibData();

    const AlbumMode& album() const { return album_; }
    const std::shared_ptr<ui::TableView>& table() const { return table_; }
    const std::shared_ptr<ui::RefreshControl>& refreshControl() const { return refresh_; }
    ResourceList& shownResources() override { return resources_; }
    ui::TableView* resourceTable() const override { return table_.get(); }

    long numberOfRowsInSection(ui::TableView&, long) override { return long(resources_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell&, const ui::IndexPath&) override;

private:
    AlbumMode album_;
    ResourceList resources_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::RefreshControl> refresh_;
};

}  // namespace library

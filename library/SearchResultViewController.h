// SearchResultViewController: what the server finds for one query: the matching
// albums ("专辑") and resources ("资源") as the sections of one table, under a
// search bar where the user can search again (each search also goes into the
// history). An album opens its resources; resource rows download and open as
// every library list does. Pushed by the search page; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/AlbumMode.h"
#include "library/ResourceListScreen.h"
#include "library/SearchBar.h"

namespace library {

class SearchResultViewController : public ResourceListScreen, public ui::TextFieldDelegate {
public:
    SearchResultViewController();
    ~SearchResultViewController() override;
    std::string className() const override { return "SearchResultViewController"; }

    void InitSearchKey(std::string key) { key_ = std::move(key); }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void InitAlbumData();
    void SetNoneLab(const std::string& text, const gfx::Color& background);
    void DoBtn();
    void AddHistoryMode(const std::string& query);
    void BackToPre();
    void openAlbum(long index);

    const std::string& key() const { return key_; }
    const std::vector<std::string>& sections() const { return sections_; }
    const std::vector<AlbumMode>& albums() const { return albums_; }
    const std::shared_ptr<ui::Label>& noneLabel() const { return noneLab_; }
    const std::shared_ptr<ui::TableView>& resultTable() const { return table_; }
    const SearchBar& searchBar() const { return bar_; }
    ResourceList& shownResources() override { return resources_; }
    ui::TableView* resourceTable() const override { return table_.get(); }
    long resourceSection() const override;

    long numberOfSectionsInTableView(ui::TableView&) override;
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView&, long) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    bool shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) override;
    void textFieldDidBeginEditing(ui::TextField&) override { editingBegan_ = true; }
    void textFieldDidEndEditing(ui::TextField& field) override { fieldText_ = field.text(); }
    bool textFieldShouldClear(ui::TextField&) override;
    bool textFieldShouldReturn(ui::TextField&) override;

private:
    std::string sectionTitle(long section) const;
    double W();

    std::string key_, fieldText_;
    std::vector<std::string> sections_;
    std::vector<AlbumMode> albums_;
    ResourceList resources_;
    SearchBar bar_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Label> noneLab_, albumHeader_, resourceHeader_;
    bool editingBegan_ = false;
};

}  // namespace library

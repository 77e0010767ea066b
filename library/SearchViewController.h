// SearchViewController: the library's search page. A search bar (field and a
// "取消"/"搜索" button) lies over the navigation bar; below it the user's recent
// searches as chips ("历史搜索", with a trash button) head the list of the
// server's hot topics ("热门搜索"). A search goes into the history and pushes the
// results page. Pushed by the library entry; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/SearchBar.h"
#include "library/SearchMode.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace library {

class SearchViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::CollectionViewDataSource,
                             public ui::CollectionViewDelegate,
                             public ui::TextFieldDelegate {
public:
    std::string className() const override { return "SearchViewController"; }
    ~SearchViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The field has the caret when the page opens, the on-screen keys down: typing
    // searches.
    void viewDidAppear(bool animated) override;

    void InitHotData();
    void RefreshHistory();
    void AddHistoryMode(const std::string& query);
    void TrashHistory();
    void DoBtn();
    void DoSearch();
    void EnterSearchResultView();
    void BackToPre();
    void chooseChip(long index);
    void chooseHotTopic(long index);

    const SearchBar& searchBar() const { return bar_; }
    const std::vector<SearchMode>& hotTopics() const { return hot_; }
    const std::vector<std::string>& history() const { return history_; }
    const std::shared_ptr<ui::View>& historyPanel() const { return panel_; }
    const std::shared_ptr<ui::TableView>& hotTable() const { return hotTable_; }
    const std::string& currentQuery() const { return query_; }

    // Hot list
    long numberOfRowsInSection(ui::TableView&, long) override { return long(hot_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    // Chips
    long numberOfItemsInSection(ui::CollectionView&, long) override { return long(history_.size()); }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    // Field
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) override;
    void textFieldDidBeginEditing(ui::TextField&) override;
    void textFieldDidEndEditing(ui::TextField&) override;
    bool textFieldShouldClear(ui::TextField&) override;
    bool textFieldShouldReturn(ui::TextField&) override;

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    double W();
    void hideKeyboard();

    SearchBar bar_;
    std::vector<SearchMode> hot_;
    std::vector<std::string> history_;
    std::string query_;
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::Label> historyTitle_;
    std::shared_ptr<ui::CollectionView> chips_;
    std::shared_ptr<ui::TableView> hotTable_;
    std::shared_ptr<ui::Label> hotHeader_;
    base::NotificationCenter::Token keyboardShow_, keyboardHide_;
    bool editingBegan_ = false;
    bool opened_ = false;  // appeared once: the caret was taken
};

}  // namespace library

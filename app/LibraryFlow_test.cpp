// The knowledge library opened from the home screen and driven against the
// stand-in server over loopback: browsing a category and an age band, downloading
// an audio and a video resource with progress and playing each, a favourite seen
// in the favourites list and on the mine page, and a search that opens an album.
#include <gtest/gtest.h>

#include "app/testing/AppTestSupport.h"
#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "library/KeeperListViewController.h"
#include "library/LocalCopy.h"
#include "library/ResourceDownloads.h"
#include "library/SearchDetailViewController.h"
#include "library/SearchHistory.h"
#include "library/SearchResultViewController.h"
#include "library/SearchViewController.h"
#include "library/TreasuryViewController.h"
#include "platform/base/testing/FileModes.h"
#include "platform/media/MoviePlayerViewController.h"
#include "platform/shell/DesktopKeys.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TabBarController.h"

namespace app::testing {
namespace {

class LibraryFlowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        library::SaveTreasuryMode::shareSaveTreasury().setFavor({});
        library::SaveTreasuryMode::shareSaveTreasury().setDownLoadArr({});
    }
    // Signs in on the login screen (the first time, the home screen is launched for it)
    // and opens the library from the home screen.
    std::shared_ptr<library::TreasuryViewController> openLibrary(const std::string& account = "zhangxiaoming",
                                                                 const std::string& password = "123456") {
        if (!home_) launchHome();
        signInThroughForm(account, password);
        home_->EnterTreasury();
        settle();
        settle();
        auto stack = nav_->viewControllers();
        EXPECT_GE(stack.size(), 3u);
        auto entry = std::dynamic_pointer_cast<library::TreasuryViewController>(stack[stack.size() - 2]);
        EXPECT_TRUE(entry);
        if (entry) {
            EXPECT_EQ(nav_->topViewController(), entry->TTabBar());
        }
        return entry;
    }
    std::shared_ptr<library::TLibTableViewCell> rowCell(ui::TableView& table, long row, long section = 0) {
        table.layoutIfNeeded();
        return std::dynamic_pointer_cast<library::TLibTableViewCell>(
            table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, section)));
    }
    long rowOf(library::ResourceListScreen& list, const std::string& libId) {
        auto& rows = list.shownResources();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->libId == libId) return long(i);
        return -1;
    }
    // Downloads the row's resource with the server pausing part-way, so progress
    // shows on the row, then lets it finish.
    void downloadWithProgress(library::CategoryTabViewController& tab, long row) {
        standin::Fault stall;
        stall.stallAfter = 65536;
        stall.times = 1;
        server_->faults().set("downloadLibraryFile", stall);
        auto cell = rowCell(*tab.TBTableView(), row);
        ASSERT_TRUE(cell);
        tab.DownLoadLib(row);
        // The table is redrawn at the start: whichever cell shows the row now
        // follows the download.
        ASSERT_TRUE(pumpUntil([&] { return rowCell(*tab.TBTableView(), row)->TLDownloadInd()->progress() > 0; }));
        cell = rowCell(*tab.TBTableView(), row);
        EXPECT_LT(cell->TLDownloadInd()->progress(), 1.0);
        EXPECT_EQ(cell->state(), library::TLibTableViewCell::State::Downloading);
        ASSERT_TRUE(server_->faults().waitUntilHeld(1, 5));
        server_->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil([] { return library::ResourceDownloads::shared().runningCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(rowCell(*tab.TBTableView(), row)->state(), library::TLibTableViewCell::State::Downloaded);
    }
    // Searches `text` on the library's search page, which then shows its history.
    std::shared_ptr<library::SearchViewController> search(library::TreasuryViewController& entry,
                                                          const std::string& text) {
        entry.SearchFile();
        settle();
        auto page = std::dynamic_pointer_cast<library::SearchViewController>(nav_->topViewController());
        if (!page || text.empty()) return page;
        ui::TestDriver driver;
        EXPECT_TRUE(driver.tap(page->searchBar().field.get()));
        EXPECT_TRUE(driver.type(text));
        EXPECT_TRUE(driver.tap(page->searchBar().button.get()));
        settle();
        return page;
    }
    // Opens the row and waits for the movie player to have read the file.
    void playRow(library::CategoryTabViewController& tab, long row, bool video) {
        tab.didSelectRowAtIndexPath(*tab.TBTableView(), ui::IndexPath::forRow(row, 0));
        auto player = tab.moviePlayer();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->moviePlayer()->contentURL().rfind("file://", 0), 0u);
        ASSERT_TRUE(
            pumpUntil([&] { return player->moviePlayer()->isPreparedToPlay() || player->moviePlayer()->error(); }));
        EXPECT_FALSE(player->moviePlayer()->error()) << *player->moviePlayer()->error();
        EXPECT_GT(player->moviePlayer()->duration(), 0.5);
        EXPECT_EQ(player->moviePlayer()->firstFrame() != nullptr, video);
        settle();
        player->moviePlayer()->finishByUser();
        settle();
        EXPECT_EQ(tab.moviePlayer(), nullptr);
    }
};

TEST_F(LibraryFlowTest, BrowsesDownloadsPlaysFavouritesAndSearches) {
    auto entry = openLibrary();
    ASSERT_TRUE(entry);
    auto tabs = entry->TTabBar();
    auto listen = entry->TBListenVC();
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("getLibraryByCate2") == 1 && !listen->shownResources().empty(); }));
    EXPECT_EQ(listen->TBCate2BtnArr().size(), 2u);
    EXPECT_EQ(listen->TBCate3BtnPartArr().size(), 8u);  // two grid rows of nine albums
    EXPECT_EQ(listen->TBCate3BtnPartArr().back()->TCateIdName, "更多>>");

    // 1. A second-level category, then an age band for all three tabs.
    ui::TestDriver driver;
    auto story = dynamic_cast<ui::Button*>(listen->BtnCate2BtnView()->viewWithTag(12));  // "故事"
    ASSERT_TRUE(story);
    story->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return rowOf(*listen, "1004") == 0; }));
    EXPECT_EQ(listen->shownResources().size(), 1u);
    entry->ChoseAge();
    settle();
    auto popUp = entry->agePopUp();
    ASSERT_TRUE(popUp);
    popUp->CATableView()->layoutIfNeeded();
    ASSERT_TRUE(driver.tap(popUp->CATableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(4, 0)).get()));  // "全部"
    settle();
    EXPECT_EQ(entry->AgeBtnText()->text(), "全部");
    EXPECT_FALSE(entry->agePopUp()->superview());
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("getLibraryByCate2") == 3; }));
    EXPECT_EQ(server_->requestLog().back().param("ageCate"), "5");
    // The watching tab had not loaded: its first list is for the chosen band.
    tabs->setSelectedIndex(1);
    settle();
    auto look = entry->TBLookVC();
    ASSERT_TRUE(pumpUntil([&] { return rowOf(*look, "2001") >= 0; }));
    std::vector<std::string> lookBands;
    for (const auto& r : server_->requestLog())
        if (r.command == "getLibraryByCate2" && r.param("cate1Id") == "2") lookBands.push_back(*r.param("ageCate"));
    EXPECT_EQ(lookBands, (std::vector<std::string>{"5"}));

    // 2. An audio and a video resource: progress on the row, then each plays.
    tabs->setSelectedIndex(0);
    settle();
    downloadWithProgress(*listen, 0);
    EXPECT_TRUE(library::LocalCopy::exists(frame::Session::current().parent(), *listen->shownResources()[0]));
    playRow(*listen, 0, false);
    tabs->setSelectedIndex(1);
    settle();
    const long video = rowOf(*look, "2001");
    downloadWithProgress(*look, video);
    playRow(*look, video, true);
    EXPECT_EQ(library::SaveTreasuryMode::shareSaveTreasury().DownLoadArr()->size(), 2u);
    // The copies are the parent's alone, as her folder is.
    EXPECT_EQ(base::notPrivateBelow(frame::StringHelper::GetTreasuryPath(frame::Session::current().parent())),
              std::vector<std::string>{});
    EXPECT_EQ(base::fileModeOf(frame::StringHelper::getUserPath(frame::Session::current().parent())),
              base::kPrivateFolderMode);

    // 3. A favourite, seen in the favourites list and counted on the mine page.
    const long train = rowOf(*look, "2002");
    ASSERT_GE(train, 0);
    auto trainCell = rowCell(*look->TBTableView(), train);
    ASSERT_FALSE(trainCell->TLFavor()->isSelected());
    ASSERT_TRUE(driver.tap(trainCell->TLFavor().get()));
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("favourLibrary") == 1; }));
    tabs->setSelectedIndex(3);
    settle();
    auto mine = entry->TBMyVC();
    ASSERT_TRUE(pumpUntil([&] {
        auto cell = mine->TBMyTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
        return cell && cell->detailTextLabel()->text() == "你收藏了3个资源";
    }));
    EXPECT_EQ(mine->TBMyTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0))->detailTextLabel()->text(),
              "你缓存了2个资源");  // the audio and the video downloaded above
    mine->didSelectRowAtIndexPath(*mine->TBMyTableView(), ui::IndexPath::forRow(0, 0));
    settle();
    auto favourites = std::dynamic_pointer_cast<library::MyFavorViewController>(nav_->topViewController());
    ASSERT_TRUE(favourites);
    EXPECT_GE(rowOf(*favourites, "2002"), 0);
    EXPECT_EQ(favourites->TBTableView()->numberOfRowsInSection(0), 3);
    favourites->BackToPre();
    settle();

    // 4. A search, its results, and an album.
    entry->SearchFile();
    settle();
    auto search = std::dynamic_pointer_cast<library::SearchViewController>(nav_->topViewController());
    ASSERT_TRUE(search);
    ASSERT_TRUE(pumpUntil([&] { return !search->hotTopics().empty(); }));
    EXPECT_EQ(search->searchBar().buttonLabel->text(), "取消");
    ASSERT_TRUE(driver.tap(search->searchBar().field.get()));
    ASSERT_TRUE(driver.type("儿歌"));
    EXPECT_EQ(search->searchBar().buttonLabel->text(), "搜索");
    ASSERT_TRUE(driver.tap(search->searchBar().button.get()));
    settle();
    auto results = std::dynamic_pointer_cast<library::SearchResultViewController>(nav_->topViewController());
    ASSERT_TRUE(results);
    ASSERT_TRUE(pumpUntil([&] { return !results->sections().empty(); }));
    EXPECT_EQ(results->sections(), (std::vector<std::string>{"专辑", "资源"}));
    EXPECT_EQ(library::SearchHistory::read(frame::Session::current().parent()), (std::vector<std::string>{"儿歌"}));
    ASSERT_FALSE(results->albums().empty());
    const std::string albumName = results->albums()[0].cate3Name.value_or("");
    results->didSelectRowAtIndexPath(*results->resultTable(), ui::IndexPath::forRow(0, 0));
    settle();
    auto album = std::dynamic_pointer_cast<library::SearchDetailViewController>(nav_->topViewController());
    ASSERT_TRUE(album);
    EXPECT_EQ(album->title(), albumName);
    ASSERT_TRUE(pumpUntil([&] { return !album->shownResources().empty(); }));
    std::vector<std::string> albumQuery;
    for (const auto& r : server_->requestLog())
        if (r.command == "getLibraryByCate3")
            albumQuery = {*r.param("ageCate"), *r.param("cate1Id"), *r.param("cate2Id"), *r.param("cate3Id")};
    EXPECT_EQ(albumQuery, (std::vector<std::string>{"5", "0", "0", results->albums()[0].cate3Id.value_or("")}));
}

// The desktop's escape does what the player's "完成" does: 小星星 stops and its list is
// in front again.
TEST_F(LibraryFlowTest, EscapeClosesThePlayerAsItsDoneButtonDoes) {
    auto entry = openLibrary();
    ASSERT_TRUE(entry);
    auto listen = entry->TBListenVC();
    ASSERT_TRUE(pumpUntil([&] { return rowOf(*listen, "1001") >= 0; }));
    // Not downloaded: it plays from its address.
    listen->didSelectRowAtIndexPath(*listen->TBTableView(), ui::IndexPath::forRow(rowOf(*listen, "1001"), 0));
    auto player = listen->moviePlayer();
    ASSERT_TRUE(player);
    ASSERT_TRUE(pumpUntil([&] { return player->moviePlayer()->isPreparedToPlay(); }));
    settle();
    ASSERT_EQ(player->moviePlayer()->playbackState(), media::MoviePlaybackState::Playing);
    EXPECT_TRUE(shell::DesktopKeys::press(shell::Key::Escape));
    settle();
    EXPECT_EQ(player->moviePlayer()->playbackState(), media::MoviePlaybackState::Stopped);
    EXPECT_EQ(listen->moviePlayer(), nullptr);
    EXPECT_EQ(player->presentingViewController(), nullptr);
    EXPECT_EQ(nav_->topViewController(), entry->TTabBar());
}

// The search opens with its caret alone (the on-screen keys down): one escape leaves
// it, as its 取消 does. Once she clicked the field and the keys rose, the first escape
// lets them down and the second leaves.
TEST_F(LibraryFlowTest, OneEscapeLeavesTheSearchOpenedWithItsCaret) {
    auto entry = openLibrary();
    ASSERT_TRUE(entry);
    for (const bool clicked : {false, true}) {
        SCOPED_TRACE(clicked ? "the field clicked" : "as it opened");
        entry->SearchFile();
        settle();
        auto search = std::dynamic_pointer_cast<library::SearchViewController>(nav_->topViewController());
        ASSERT_TRUE(search);
        ASSERT_TRUE(search->searchBar().field->isFirstResponder());
        if (clicked) {
            ui::TestDriver driver(window_.get());
            ASSERT_TRUE(driver.tap(search->searchBar().field.get()));
            ASSERT_TRUE(ui::Keyboard::shared().showsKeys());
            EXPECT_TRUE(shell::DesktopKeys::press(shell::Key::Escape));
            settle();
            EXPECT_FALSE(search->searchBar().field->isFirstResponder());
            EXPECT_EQ(nav_->topViewController(), search);
        }
        EXPECT_TRUE(shell::DesktopKeys::press(shell::Key::Escape));
        settle();
        EXPECT_EQ(nav_->topViewController(), entry->TTabBar());
        EXPECT_FALSE(search->searchBar().bar->superview());
    }
}

// Two children of one name, one after the other on the same device: each has a
// folder of her own, named by who she is, and neither finds the other's downloads
// or searches there; his are all still his when he signs in again.
TEST_F(LibraryFlowTest, TwoChildrenOfOneNameKeepTheirOwnDownloadsAndSearches) {
    auto entry = openLibrary();
    ASSERT_TRUE(entry);
    const std::string hisName = frame::Session::current().parent().userName().value_or("");
    const std::string hisFolder = frame::StringHelper::getUserPath(frame::Session::current().parent());
    auto listen = entry->TBListenVC();
    ASSERT_TRUE(pumpUntil([&] { return !listen->shownResources().empty(); }));
    downloadWithProgress(*listen, 0);
    const library::TCateLibMode downloaded = *listen->shownResources()[0];
    ASSERT_TRUE(library::LocalCopy::exists(frame::Session::current().parent(), downloaded));
    ASSERT_TRUE(search(*entry, "儿歌"));
    ASSERT_EQ(library::SearchHistory::read(frame::Session::current().parent()), (std::vector<std::string>{"儿歌"}));
    home_->OutLogin();
    settle();

    entry = openLibrary("zhangxiaoming2", "112233");
    ASSERT_TRUE(entry);
    EXPECT_EQ(frame::Session::current().parent().userName(), hisName);  // the same display name
    EXPECT_NE(frame::StringHelper::getUserPath(frame::Session::current().parent()), hisFolder);
    EXPECT_EQ(base::fileModeOf(frame::StringHelper::getUserPath(frame::Session::current().parent())),
              base::kPrivateFolderMode);
    listen = entry->TBListenVC();
    ASSERT_TRUE(pumpUntil([&] { return !listen->shownResources().empty(); }));
    EXPECT_FALSE(library::LocalCopy::exists(frame::Session::current().parent(), downloaded));
    EXPECT_NE(rowCell(*listen->TBTableView(), 0)->state(), library::TLibTableViewCell::State::Downloaded);
    auto herSearch = search(*entry, "");
    ASSERT_TRUE(herSearch);
    EXPECT_TRUE(herSearch->history().empty());
    home_->OutLogin();
    settle();

    entry = openLibrary();
    ASSERT_TRUE(entry);
    EXPECT_EQ(frame::StringHelper::getUserPath(frame::Session::current().parent()), hisFolder);
    EXPECT_TRUE(library::LocalCopy::exists(frame::Session::current().parent(), downloaded));
    auto hisSearch = search(*entry, "");
    ASSERT_TRUE(hisSearch);
    EXPECT_EQ(hisSearch->history(), (std::vector<std::string>{"儿歌"}));
}

}  // namespace
}  // namespace app::testing

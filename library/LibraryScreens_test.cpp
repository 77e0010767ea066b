// The library's lists against the stand-in server: the category grid by the number
// of albums, the category reply's error codes, the download of a resource file
// (one at a time, progress following the row that shows it, a failure that clears
// itself), opening by kind, the mine page's age-band lists, and a search topic
// holding "&".
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "frame/StringHelper.h"
#include "library/CategoryTabViewController.h"
#include "library/HtmlViewViewController.h"
#include "library/KeeperListViewController.h"
#include "library/testing/LibraryTestSupport.h"
#include "library/LocalCopy.h"
#include "library/SearchDetailViewController.h"
#include "library/SearchHistory.h"
#include "library/SearchResultViewController.h"
#include "library/SearchViewController.h"
#include "library/TreasuryViewController.h"
#include "library/AgeBandListViewController.h"
#include "library/BBMyViewController.h"
#include "frame/AppNames.h"
#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"
#include "platform/graphics/Resources.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/media/MoviePlayerViewController.h"

namespace library {
namespace {

// Makes a fault that replaces one reply of the server with `body`. It is good for a single
// request, so a test that needs it twice sets it twice.
standin::Fault bodyFault(const base::Json& body) {
    standin::Fault f;
    f.body = body.dump();
    f.times = 1;
    return f;
}

// One level-2 category holding n albums "3001".."300n".
base::Json categoriesWith(size_t n) {
    // The ids count on from 3001, so the thirteenth album is "3013". With n = 0 the array stays
    // empty, but the level-2 category around it is still sent.
    base::Json level3 = base::Json::array();
    for (size_t i = 1; i <= n; ++i)
        level3.push_back({{"cate3Id", std::to_string(3000 + i)}, {"cate3Name", "专辑" + std::to_string(i)}});
    return {{"errorCode", "0"},
            {"cate2List", base::Json::array({{{"cate2Id", "11"}, {"cate2Name", "儿歌"}, {"cate3List", level3}}})}};
}

// Adds the steps that several tests share: opening the listening tab with its rows in, fetching a
// row's cell, and reading the alerts. The server, the navigation stack and the recorded errors
// come from the base fixture.
class LibraryScreensTest : public testing::LibraryTest {
protected:
    std::shared_ptr<CategoryTabViewController> openListeningTab() {
        auto tab = push(std::make_shared<ListeningViewController>());
        // Waits for the rows as well as the request, because the request is counted before its
        // reply has filled the list. It is an EXPECT since gtest's ASSERT can't be used in a
        // function that returns a value.
        EXPECT_TRUE(pumpUntil([&] { return requestsOf("getLibraryByCate2") == 1 && !tab->shownResources().empty(); }))
            << "the level-2 list";
        return tab;
    }
    std::shared_ptr<TLibTableViewCell> rowCell(ui::TableView& table, long row, long section = 0) {
        // The layout makes the table create its visible cells. The result is null for a row
        // without a cell or with a cell of another class.
        table.layoutIfNeeded();
        return std::dynamic_pointer_cast<TLibTableViewCell>(
            table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, section)));
    }
    // Reads the alerts that are up at this moment; an empty result means none is showing.
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> messages;
        for (const auto& a : ui::AlertView::visibleAlerts()) messages.push_back(a->message());
        return messages;
    }
};

// Up to eight albums are shown as they are. From the ninth on, the eighth place is taken by
// "更多>>", and a tap on it opens the grid to its full length.
TEST_F(LibraryScreensTest, GridRowsFollowTheNumberOfAlbums) {
    const double W = ui::Screen::main().bounds().size.width;
    struct Case {
        size_t albums;
        size_t shown;       // grid items before "更多>>" is tapped
        double height;      // share of W
        double openHeight;  // after "更多>>", 0 when there is none
    };
    // Heights follow from the chip sizes: r rows take r x 0.0936 + (r + 1) x 0.0125 of the width.
    // One row gives 0.1186, two 0.2247, three 0.3308 and four, for 13 albums, 0.4369. A category
    // without albums keeps the height of one row.
    const Case cases[] = {
        {0, 0, 0.1186, 0}, {1, 1, 0.1186, 0},      {4, 4, 0.1186, 0},       {5, 5, 0.2247, 0},
        {8, 8, 0.2247, 0}, {9, 8, 0.2247, 0.3308}, {12, 8, 0.2247, 0.3308}, {13, 8, 0.2247, 0.4369},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.albums) + " albums");
        server_->clearRequestLog();
        // Set before the tab is pushed, because opening it is what asks for the categories.
        server_->faults().set("getCagetInfo", bodyFault(categoriesWith(c.albums)));
        auto tab = push(std::make_shared<ListeningViewController>());
        // The table goes under the grid once the level-2 list is in, not when it is asked.
        ASSERT_TRUE(pumpUntil([&] { return requestsOf("getLibraryByCate2") == 1 && !tab->shownResources().empty(); }));
        idle();
        auto grid = tab->BtnCate3BtnView();
        EXPECT_EQ(tab->TBCate3BtnPartArr().size(), c.shown);
        EXPECT_NEAR(grid->frame().size.height, c.height * W, 0.01);
        // Compares two conditions: the grid is white exactly when there are no albums.
        EXPECT_EQ(grid->backgroundColor() == gfx::Color::white(), c.albums == 0);
        // The table begins where the grid ends, so it has to move along whenever the grid's height
        // changes.
        EXPECT_NEAR(tab->TBTableView()->frame().origin.y, grid->frame().maxY(), 0.01);
        EXPECT_EQ(paramsOf("getLibraryByCate2", "cate2Id"), (std::vector<std::string>{"11"}));
        if (c.openHeight > 0) {
            EXPECT_EQ(tab->TBCate3BtnPartArr().back()->TCateIdName, "更多>>");
            // Item 7 is the place of "更多>>". The tap does two things: it opens the grid and picks
            // the album that belongs in that place, "3008", whose list is then requested.
            tab->didSelectItemAtIndexPath(*grid, ui::IndexPath::forItem(7, 0));
            EXPECT_EQ(tab->TBCate3BtnPartArr().size(), c.albums);
            EXPECT_NEAR(grid->frame().size.height, c.openHeight * W, 0.01);
            ASSERT_TRUE(pumpUntil([&] { return requestsOf("getLibraryByCate3") == 1; }));
            EXPECT_EQ(paramsOf("getLibraryByCate3", "cate3Id"), (std::vector<std::string>{"3008"}));
            EXPECT_TRUE(tab->TBCate3BtnArr()[7]->Selected);
            EXPECT_FALSE(tab->TBCate3BtnArr()[0]->Selected);
        }
        // Work still under way is finished while the tab exists, so it does not run into the next
        // case's request log.
        idle();
        nav_->popViewController(false);
        settle();
    }
}

// "10005" brings up the question whether to sign in again, "10001" the general error. In both
// cases the tab is left without categories.
TEST_F(LibraryScreensTest, CategoryReplyErrorCodes) {
    server_->faults().set("getCagetInfo", bodyFault({{"errorCode", "10005"}}));
    auto tab = push(std::make_shared<ListeningViewController>());
    ASSERT_TRUE(pumpUntil([] { return !ui::AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"您的账号在其他终端登录,您已下线,是否重新登录！"}));
    idle();
    EXPECT_TRUE(tab->TBCate2BtnArr().empty());
    // With no category there is no level-2 id to ask a list for.
    EXPECT_EQ(requestsOf("getLibraryByCate2"), 0u);
    // "否" only leaves; "是" asks the home screen to sign in again.
    int relogins = 0;
    // Counting the notifications shows which button led to a new sign-in without needing a real
    // one.
    auto token = base::NotificationCenter::shared().observe(frame::note::kRelogin, nullptr,
                                                            [&](const base::Notification&) { ++relogins; });
    EXPECT_TRUE(ui::AlertView::pressButton("否"));
    EXPECT_EQ(relogins, 0);
    nav_->popViewController(false);
    settle();
    // The first opening used the fault up, so the second needs its own.
    server_->faults().set("getCagetInfo", bodyFault({{"errorCode", "10005"}}));
    tab = push(std::make_shared<ListeningViewController>());
    ASSERT_TRUE(pumpUntil([] { return !ui::AlertView::visibleAlerts().empty(); }));
    EXPECT_TRUE(ui::AlertView::pressButton("是"));
    // Checked without turning the loop: the notification goes out during the press itself.
    EXPECT_EQ(relogins, 1);
    nav_->popViewController(false);
    settle();

    server_->faults().set("getCagetInfo", bodyFault({{"errorCode", "10001"}}));
    tab = push(std::make_shared<ListeningViewController>());
    // This error is recorded in `alerts_` and is not an alert view, so the wait watches another
    // place than above.
    ASSERT_TRUE(pumpUntil([&] { return !alerts_->errors.empty(); }));
    EXPECT_EQ(alerts_->errors, (std::vector<std::string>{"服务器异常"}));
    EXPECT_TRUE(tab->TBCate2BtnArr().empty());
}

TEST_F(LibraryScreensTest, APageOfTheApplicationIsFoundByNameInsideItsHtmlFolderOnly) {
    base::TestDir resources;
    std::filesystem::create_directories(resources.path() / "html");
    (void)base::writeFileAtomic(resources.path() / "html" / "about.html", "<p>about</p>");
    (void)base::writeFileAtomic(resources.path() / "outside.html", "<p>outside</p>");
    // The resource folder is shared by the whole process, so the earlier one is remembered here
    // and set again in the last line.
    const auto before = gfx::Resources::folder();
    gfx::Resources::setFolder(resources.path());
    HtmlViewViewController page;
    page.initPath("about");
    ASSERT_TRUE(page.HtmlUrl());
    EXPECT_EQ(*page.HtmlUrl(), net::Url::fromFilePath((resources.path() / "html" / "about.html").string()));
    // No such file, a path to a file that does exist outside the folder, an empty name, and a name
    // that already has its extension and would be looked up as "about.html.html". The first round
    // also shows that the address of "about" is dropped.
    for (const char* name : {"missing", "../outside", "", "about.html"}) {
        SCOPED_TRACE(name);
        page.initPath(name);
        EXPECT_FALSE(page.HtmlUrl());
    }
    gfx::Resources::setFolder(before);
}

TEST_F(LibraryScreensTest, TheSearchPageButtonSaysWhatItWillDoAndThePageRisesForTheKeyboard) {
    // The history is kept per parent and not by the page, so it is emptied before the one known
    // entry goes in.
    SearchHistory::trash(frame::Session::current().parent());
    SearchHistory::add(frame::Session::current().parent(), "儿歌");
    auto page = push(std::make_shared<SearchViewController>());
    ui::TestDriver driver(window_.get());
    const auto& bar = page->searchBar();
    EXPECT_EQ(bar.buttonLabel->text(), "取消");
    // Compared again further down, to show that neither Return on an empty field nor a tap on a
    // chip opens another screen.
    const size_t screens = nav_->viewControllers().size();
    // The field has the caret when the page opens, and the on-screen keys stay down
    // over the hot topics and the history until she clicks the field.
    ASSERT_TRUE(pumpUntil([&] { return !page->hotTopics().empty(); }));
    settle();
    EXPECT_TRUE(bar.field->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().showsKeys());
    // The spaces before "热门搜索" are part of the title's text, so the lookup has to contain them.
    for (const char* seen : {"   热门搜索", "历史搜索", "儿歌"}) {
        const auto sight = driver.sightOfText(seen);
        EXPECT_TRUE(sight.seen()) << sight.describe(seen);
    }

    // Her click in the field brings the keys; typing turns the button into a search
    // and lifts the page (not the bar) by the keyboard's whole height.
    ASSERT_TRUE(driver.tap(bar.field.get()));
    ASSERT_TRUE(driver.type("恐龙"));
    EXPECT_TRUE(ui::Keyboard::shared().showsKeys());
    EXPECT_EQ(bar.buttonLabel->text(), "搜索");
    // y grows downwards, so a lifted page has a negative origin; the bar is checked apart because
    // it must stay where it is.
    EXPECT_EQ(page->view()->frame().y(), -216);
    EXPECT_EQ(bar.bar->frame().y(), 0);
    // The clear button empties the field, says "取消" again and lets the keys and the
    // page down.
    const gfx::Rect clear =
        bar.field->convertRectToView(bar.field->clearButtonRectForBounds(bar.field->bounds()), nullptr);
    // Taps the middle of the clear button's rectangle, which was first converted out of the
    // field's own coordinates.
    ASSERT_TRUE(driver.tap(bar.field.get(), clear.center()));
    settle();
    EXPECT_EQ(bar.field->text(), "");
    EXPECT_EQ(bar.buttonLabel->text(), "取消");
    EXPECT_FALSE(bar.field->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(page->view()->frame().y(), 0);
    EXPECT_TRUE(driver.sightOfText("   热门搜索").seen());

    // Return on an empty field only hides the keyboard.
    ASSERT_TRUE(driver.tap(bar.field.get()));
    // Called directly in place of a Return key. The field was emptied above, so there is nothing
    // to search for.
    EXPECT_FALSE(page->textFieldShouldReturn(*bar.field));
    settle();
    EXPECT_FALSE(bar.field->isFirstResponder());
    EXPECT_EQ(nav_->viewControllers().size(), screens);
    // A chip fills the field and offers the search without making it.
    auto chips = std::dynamic_pointer_cast<ui::CollectionView>(page->historyPanel()->subviews().back());
    // The chips are found as the last subview of the history panel, so this depends on the order
    // in which the panel adds its parts.
    ASSERT_TRUE(chips);
    // Item 0 is the entry added at the start, the history's single one.
    page->didSelectItemAtIndexPath(*chips, ui::IndexPath::forItem(0, 0));
    EXPECT_EQ(bar.field->text(), "儿歌");
    EXPECT_EQ(bar.buttonLabel->text(), "搜索");
    EXPECT_EQ(nav_->viewControllers().size(), screens);
    // Leaves no entry behind for a later test with the same parent.
    SearchHistory::trash(frame::Session::current().parent());
}

TEST_F(LibraryScreensTest, TheSearchPageWritesLargerOnAPad) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        // Just the idiom is set here, not the screen's size, so the test ties the font sizes to
        // the idiom. It comes before the page is made, so the page is built for it.
        ui::Screen::main().setIdiom(pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        auto page = push(std::make_shared<SearchViewController>());
        ASSERT_TRUE(pumpUntil([&] { return !page->hotTopics().empty(); }));
        auto& table = *page->hotTable();
        auto header = std::dynamic_pointer_cast<ui::Label>(page->viewForHeaderInSection(table, 0));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->font().size(), pad ? 22 : 15);
        EXPECT_EQ(page->cellForRowAtIndexPath(table, ui::IndexPath::forRow(0, 0))->textLabel()->font().size(),
                  pad ? 21 : 14);
        nav_->popViewController(false);
        settle();
    }
}

// The numbers each library screen lays out with on a 320-point phone and on a
// 768-point pad: fractions of the width grow with the screen, fonts by the idiom.
TEST_F(LibraryScreensTest, EachScreenLaysOutForThePhoneAndForThePad) {
    // `what` serves twice: as the name in a failure and as the key under which the measured value
    // is stored in `got`.
    struct Number {
        const char* what;
        double phone, pad;
    };
    // Sizes that follow the width keep one ratio on both devices: the grid item is 0.234 x 320 =
    // 74.88 and 0.234 x 768 = 179.712, the second-level bar 0.125 of the width, a results row 0.2.
    // The tab's rows follow the height, with 0.11 x 568 = 62.48 and 0.11 x 1024 = 112.64. Fonts
    // are fixed pairs and not ratios.
    const Number numbers[] = {
        {"entry: age button width", 64.416, 64.416},  // 1.464 x the 44-point bar
        {"entry: age button font", 18, 24},
        {"tab: second-level bar height", 40, 96},
        {"tab: second-level button width", 80, 192},
        {"tab: second-level title height", 37.984, 91.1616},
        {"tab: second-level title font", 18, 24},
        {"tab: grid item width", 74.88, 179.712},
        {"tab: grid item font", 15, 22},
        {"tab: row height", 62.48, 112.64},  // 0.11 x the view's height
        {"row: number width", 30.08, 72.192},
        {"row: number font", 24, 28},
        {"row: title font", 18, 24},
        {"row: category font", 12, 20},
        {"row: open times font", 12, 20},
        {"row: size font", 11, 13},
        {"parenting: age button font", 18, 24},
        {"parenting: row height", 320 * 50.0 / 360, 768 * 50.0 / 360},
        {"age pop-up: header font", 18, 24},
        {"results: field font", 15, 22},
        {"results: field corner radius", 15, 22},
        {"results: button font", 15, 22},
        {"results: section header font", 15, 22},
        {"results: album title font", 18, 24},
        {"results: album subtitle font", 12, 20},
        {"results: row height", 64, 153.6},
    };
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        ui::Screen::main().setIdiom(pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        ui::Screen::main().setSize(pad ? gfx::Size{768, 1024} : gfx::Size{320, 568});
        // The window takes its bounds from the screen, so window and navigation are made anew once
        // idiom and size are set.
        window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window_->makeKeyAndVisible();
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_->setRootViewController(nav_);
        settle();
        std::map<std::string, double> got;
        // A missing label gives -1, which matches no expected font size, so the comparison fails
        // under its name and the test does not crash.
        auto fontOf = [](const std::shared_ptr<ui::Label>& l) { return l ? l->font().size() : -1.0; };

        // The entry, and through it the listening tab with its grid and rows.
        auto entry = push(std::make_shared<TreasuryViewController>());
        got["entry: age button width"] = entry->AgeBtnText()->frame().width();
        got["entry: age button font"] = fontOf(entry->AgeBtnText());
        auto tab = entry->TBListenVC();
        // The tab belongs to the entry and loads its view in its own time, hence the check for
        // that before its rows are looked at.
        ASSERT_TRUE(pumpUntil([&] { return tab->isViewLoaded() && !tab->shownResources().empty(); }));
        idle();
        auto bar = tab->BtnCate2BtnView();
        got["tab: second-level bar height"] = bar->frame().height();
        ASSERT_FALSE(bar->subviews().empty());
        // The first category's button is the bar's first subview and the title the button's last.
        // Both lookups depend on the order in which the views are added.
        auto button = bar->subviews().front();
        got["tab: second-level button width"] = button->frame().width();
        auto title = std::dynamic_pointer_cast<ui::Label>(button->subviews().back());
        ASSERT_TRUE(title);
        got["tab: second-level title height"] = title->frame().height();
        got["tab: second-level title font"] = fontOf(title);
        ASSERT_FALSE(tab->TBCate3BtnPartArr().empty());
        // Cell and row height are asked from the tab directly, so the numbers do not depend on
        // what is scrolled into view.
        auto item = tab->cellForItemAtIndexPath(*tab->BtnCate3BtnView(), ui::IndexPath::forItem(0, 0));
        auto itemLabel = std::dynamic_pointer_cast<ui::Label>(item->contentView()->subviews().front());
        ASSERT_TRUE(itemLabel);
        got["tab: grid item width"] = itemLabel->frame().width();
        got["tab: grid item font"] = fontOf(itemLabel);
        got["tab: row height"] =
            tab->heightForRowAtIndexPath(*tab->TBTableView(), ui::IndexPath::forRow(0, 0)).value_or(-1);
        auto row = rowCell(*tab->TBTableView(), 0);
        ASSERT_TRUE(row);
        got["row: number width"] = row->TLNum()->frame().width();
        got["row: number font"] = fontOf(row->TLNum());
        got["row: title font"] = fontOf(row->TLTitle());
        got["row: category font"] = fontOf(row->TLCateName());
        got["row: open times font"] = fontOf(row->TLOpenTimes());
        got["row: size font"] = fontOf(row->TLSize());
        // Back to the root, so the next page is pushed on a bare stack and a search by text can't
        // meet the views of this one.
        nav_->popToRootViewController(false);
        settle();

        // A parenting list and its age pop-up.
        auto parenting = push(std::make_shared<TreasuryOfKnowledgeViewController>());
        got["parenting: age button font"] = fontOf(parenting->AgeBtnText());
        // The page makes its table some time after it opens, so the pointer itself is what to wait
        // for.
        ASSERT_TRUE(pumpUntil([&] { return parenting->TBTableView() != nullptr; }));
        got["parenting: row height"] =
            parenting->heightForRowAtIndexPath(*parenting->TBTableView(), ui::IndexPath::forRow(0, 0)).value_or(-1);
        parenting->ChoseAge();
        settle();
        ui::View* header = ui::TestDriver(window_.get()).findByText("请选择");
        ASSERT_NE(header, nullptr);
        // The lookup returns a plain pointer, while `fontOf` takes a shared one.
        got["age pop-up: header font"] = fontOf(std::dynamic_pointer_cast<ui::Label>(header->shared_from_this()));
        nav_->popToRootViewController(false);
        settle();

        // Search results with an album and a resource.
        auto results = std::make_shared<SearchResultViewController>();
        // The search text is set before the page is pushed, so it is there when the page loads.
        results->InitSearchKey("英文&儿歌");
        push(results);
        ASSERT_TRUE(pumpUntil([&] { return !results->sections().empty(); }));
        // Section 0 is measured below as an album row; with a resource in it, those numbers would
        // be about the wrong kind of row.
        ASSERT_EQ(results->sections().front(), "专辑");
        const auto& sb = results->searchBar();
        got["results: field font"] = sb.field->font().size();
        got["results: field corner radius"] = sb.field->cornerRadius();
        got["results: button font"] = fontOf(sb.buttonLabel);
        auto& table = *results->resultTable();
        got["results: section header font"] =
            fontOf(std::dynamic_pointer_cast<ui::Label>(results->viewForHeaderInSection(table, 0)));
        auto album = results->cellForRowAtIndexPath(table, ui::IndexPath::forRow(0, 0));
        got["results: album title font"] = fontOf(album->textLabel());
        got["results: album subtitle font"] = fontOf(album->detailTextLabel());
        got["results: row height"] = results->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 0)).value_or(-1);
        idle();
        nav_->popToRootViewController(false);
        settle();

        for (const auto& n : numbers) {
            SCOPED_TRACE(n.what);
            // Without this check `got[n.what]` would quietly add a 0 for a name that was not
            // measured, and the failure would look like a layout error.
            ASSERT_TRUE(got.count(n.what));
            EXPECT_NEAR(got[n.what], pad ? n.pad : n.phone, 0.01);
        }
    }
}

TEST_F(LibraryScreensTest, OneDownloadPerFileWithProgressOnTheRowThatShowsIt) {
    standin::Fault stall;
    // The server sends 65536 of the 200000 bytes and then holds the rest, so the download stays at
    // about 0.33 while the test looks at it.
    stall.stallAfter = 65536;
    stall.times = 1;
    server_->faults().set("downloadLibraryFile", stall);
    auto tab = openListeningTab();
    auto record = tab->shownResources()[0];
    ASSERT_EQ(record->libId, "1001");  // 200000 bytes of audio
    auto first = rowCell(*tab->TBTableView(), 0);
    ASSERT_TRUE(first);

    tab->DownLoadLib(0);
    // Progress above zero shows that bytes have arrived, so the later taps meet a download that is
    // really under way.
    ASSERT_TRUE(pumpUntil([&] { return first->TLDownloadInd()->progress() > 0; }));
    EXPECT_EQ(first->state(), TLibTableViewCell::State::Downloading);
    // A second tap, here or in another list, starts nothing.
    tab->DownLoadLib(0);
    tab->openResourceAt(0);  // and a file on its way is not opened
    // One entry in the keeper and nothing presented: the second tap added nothing, and the
    // half-written file was not played.
    EXPECT_EQ(SaveTreasuryMode::shareSaveTreasury().DownLoadArr()->size(), 1u);
    EXPECT_EQ(tab->presentedViewController(), nullptr);

    // The album page shows the same resource: its row takes the progress over.
    AlbumMode album;
    album.cate3Id = "111";
    album.cate3Name = "儿歌精选";
    auto page = std::make_shared<SearchDetailViewController>();
    // This album's list begins with the same resource "1001", which is checked below before the
    // test relies on it.
    page->initTopicKey(album);
    push(page);
    ASSERT_TRUE(pumpUntil([&] { return !page->shownResources().empty(); }));
    auto second = rowCell(*page->table(), 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(page->shownResources()[0]->libId, "1001");
    // The new row was never tapped. It finds the running download by its resource and takes over
    // both its state and its progress.
    EXPECT_EQ(second->state(), TLibTableViewCell::State::Downloading);
    EXPECT_NEAR(second->TLDownloadInd()->progress(), 65536.0 / 200000, 0.01);
    page->DownLoadLib(0);
    // From here on the first row's progress must stand still, because the row made last now
    // follows the download.
    const double firstBefore = first->TLDownloadInd()->progress();

    // Released only once the server is known to be holding the request; an earlier release would
    // find nothing to let go.
    ASSERT_TRUE(server_->faults().waitUntilHeld(1, 5));
    server_->faults().releaseHeld();
    ASSERT_TRUE(pumpUntil([] { return ResourceDownloads::shared().runningCount() == 0; }));
    // Lets whatever the end of the download has queued on the main loop run before the rows are
    // read.
    base::RunLoop::main().runUntilIdle();
    // `DownLoadLib` was called three times, twice on the tab and once on the album page, for a
    // single request.
    EXPECT_EQ(requestsOf("downloadLibraryFile"), 1u);
    EXPECT_DOUBLE_EQ(second->TLDownloadInd()->progress(), 1.0);
    EXPECT_DOUBLE_EQ(first->TLDownloadInd()->progress(), firstBefore);
    // Both tables must show the finished state, including the one whose row no longer followed the
    // progress.
    EXPECT_EQ(rowCell(*page->table(), 0)->state(), TLibTableViewCell::State::Downloaded);
    EXPECT_EQ(rowCell(*tab->TBTableView(), 0)->state(), TLibTableViewCell::State::Downloaded);
    // The record belongs to the tab, so its flag has to be cleared there even though the other
    // page showed the progress.
    EXPECT_FALSE(record->isDowning);
    // The copy is whole and alone in the folder: nothing half-written stays behind.
    auto path = LocalCopy::path(frame::Session::current().parent(), *record);
    ASSERT_TRUE(path);
    // The full size shows that the part sent before the stall and the part sent after it ended up
    // in one file.
    EXPECT_EQ(std::filesystem::file_size(*path), 200000u);
    size_t files = 0;
    for (auto& entry :
         std::filesystem::directory_iterator(frame::StringHelper::GetTreasuryPath(frame::Session::current().parent())))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(LibraryScreensTest, AFailedDownloadClearsItsEntryAndSaysSo) {
    standin::Fault cut;
    // The connection ends after 1000 bytes, far short of the whole file.
    cut.truncateAfter = 1000;
    cut.times = 1;
    server_->faults().set("downloadLibraryFile", cut);
    auto tab = openListeningTab();
    auto record = tab->shownResources()[0];
    tab->DownLoadLib(0);
    // Asked right after the tap, before the loop has turned: the download counts as running from
    // the moment it is started.
    EXPECT_TRUE(ResourceDownloads::shared().isRunning(frame::Session::current().parent(), *record));
    ASSERT_TRUE(pumpUntil([] { return ResourceDownloads::shared().runningCount() == 0; }));
    base::RunLoop::main().runUntilIdle();
    // Exactly one error, so the failure is not reported a second time by another listener.
    ASSERT_EQ(alerts_->errors.size(), 1u);
    EXPECT_EQ(alerts_->errors[0], "下载失败——网络连接已中断。");
    // The flag and the missing copy are checked apart: a flag left standing would block the
    // button, and a partial file taken for a copy would be opened as if it were whole.
    EXPECT_FALSE(record->isDowning);
    EXPECT_FALSE(LocalCopy::exists(frame::Session::current().parent(), *record));
    EXPECT_EQ(rowCell(*tab->TBTableView(), 0)->state(), TLibTableViewCell::State::NotDownloaded);
    // The button works again.
    tab->DownLoadLib(0);
    // The fault was good for one request, so this second try gets the whole file.
    ASSERT_TRUE(pumpUntil([] { return ResourceDownloads::shared().runningCount() == 0; }));
    EXPECT_EQ(requestsOf("downloadLibraryFile"), 2u);
    EXPECT_TRUE(LocalCopy::exists(frame::Session::current().parent(), *record));
}

// The server's refusal (signed in elsewhere) comes as its JSON in place of the file:
// no copy is kept or counted, and the parent is asked to sign in again.
TEST_F(LibraryScreensTest, ARefusalInPlaceOfTheFileIsNoDownload) {
    standin::Fault signedOut;
    // An error code is set here but no HTTP status, so the refusal has to be recognised by what
    // the reply says.
    signedOut.errorCode = "10005";
    signedOut.times = 1;
    server_->faults().set("downloadLibraryFile", signedOut);
    auto tab = openListeningTab();
    auto record = tab->shownResources()[0];
    tab->DownLoadLib(0);
    ASSERT_TRUE(pumpUntil([] { return ResourceDownloads::shared().runningCount() == 0; }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(record->isDown);
    EXPECT_FALSE(LocalCopy::exists(frame::Session::current().parent(), *record));
    EXPECT_EQ(rowCell(*tab->TBTableView(), 0)->state(), TLibTableViewCell::State::NotDownloaded);
    // Comparing the whole list also shows that the question was asked once and not repeated.
    EXPECT_EQ(alerts_->alertMessages, std::vector<std::string>{"您的账号在其他终端登录,您已下线,是否重新登录！"});
}

TEST_F(LibraryScreensTest, TheDownloadsListShowsItsButtonAgainButStartsNothingTwice) {
    standin::Fault stall;
    stall.stallAfter = 65536;
    stall.times = 1;
    server_->faults().set("downloadLibraryFile", stall);
    // A record that stands in the downloads list while its file is not on the disk, so its row
    // offers the download button.
    auto r = std::make_shared<TCateLibMode>();
    r->libId = "1001";
    r->libName = "小星星";
    r->fileSuffix = "mp3";
    r->fileMd5 = "5d41402abc4b2a76b9719d911017c592";
    SaveTreasuryMode::shareSaveTreasury().setDownLoadArr({r});
    auto list = push(std::make_shared<MyLibDownLoadViewController>());
    ASSERT_EQ(list->TBTableView()->numberOfRowsInSection(0), 1);
    list->DownLoadLib(0);
    // Unlike on a tab, the row goes back to its button as soon as the download has started, since
    // this list sets `buttonBackAfterStart`. The state therefore does not tell whether a download
    // is running.
    EXPECT_EQ(rowCell(*list->TBTableView(), 0)->state(), TLibTableViewCell::State::NotDownloaded);
    // The second tap below has to come while the first download is held half way, or it would not
    // test anything.
    ASSERT_TRUE(server_->faults().waitUntilHeld(1, 5));
    list->DownLoadLib(0);
    EXPECT_EQ(SaveTreasuryMode::shareSaveTreasury().DownLoadArr()->size(), 1u);  // not added again
    server_->faults().releaseHeld();
    ASSERT_TRUE(pumpUntil([] { return ResourceDownloads::shared().runningCount() == 0; }));
    base::RunLoop::main().runUntilIdle();
    // The button was showing during the second tap, so what kept it from starting again was the
    // running download and not the row's look.
    EXPECT_EQ(requestsOf("downloadLibraryFile"), 1u);
    EXPECT_EQ(rowCell(*list->TBTableView(), 0)->state(), TLibTableViewCell::State::Downloaded);
}

TEST_F(LibraryScreensTest, TheAlbumPageReloadsWithoutDoublingAndKeepsItsRowsOnFailure) {
    AlbumMode album;
    album.cate3Id = "111";
    album.cate3Name = "经典儿歌";
    auto page = std::make_shared<SearchDetailViewController>();
    page->initTopicKey(album);
    push(page);
    ASSERT_TRUE(pumpUntil([&] { return page->shownResources().size() == 2; }));
    EXPECT_EQ(page->title(), "经典儿歌");
    // `beginRefreshing` only puts the control into its refreshing state, so the test calls
    // `initLibData` itself, as a pull would lead to.
    page->refreshControl()->beginRefreshing();
    page->initLibData();
    idle();
    // Two rows again and not four: the reply takes the place of the old rows and is not added to
    // them.
    EXPECT_EQ(page->shownResources().size(), 2u);
    EXPECT_FALSE(page->refreshControl()->isRefreshing());
    standin::Fault fail;
    fail.httpStatus = 500;
    fail.times = 1;
    server_->faults().set("getLibraryByCate3", fail);
    page->refreshControl()->beginRefreshing();
    page->initLibData();
    idle();
    // A failed reload leaves the earlier rows standing, yet it must stop the refresh control just
    // as a good one does.
    EXPECT_EQ(page->shownResources().size(), 2u);
    EXPECT_FALSE(page->refreshControl()->isRefreshing());
    EXPECT_EQ(alerts_->errors.size(), 1u);
    // Three requests: the opening, the reload and the failed reload, each for the code that lists
    // every band.
    EXPECT_EQ(paramsOf("getLibraryByCate3", "ageCate"), (std::vector<std::string>{"5", "5", "5"}));
}

// A list of given records, to open them by kind.
class GivenList : public ResourceListScreen {
public:
    explicit GivenList(bool localHtml) : ResourceListScreen(Behaviour{.opensLocalHtml = localHtml}) {}
    ResourceList& shownResources() override { return records; }
    // There is no table, and `cellForRowAtIndexPath` gives no cell: the test opens records by
    // their index and draws no rows.
    ui::TableView* resourceTable() const override { return nullptr; }
    long numberOfRowsInSection(ui::TableView&, long) override { return long(records.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return nullptr;
    }
    ResourceList records;
};

// The age pop-up closes from its dimmed area without choosing, and a web page is
// read again each time its screen appears.
TEST_F(LibraryScreensTest, TheAgePopUpClosesFromTheDimAndTheWebPageReloadsOnAppearing) {
    auto parenting = push(std::make_shared<TreasuryOfKnowledgeViewController>());
    ASSERT_TRUE(pumpUntil([&] { return parenting->TBTableView() != nullptr; }));
    // Kept for the comparison after closing; a band chosen by mistake would change the button's
    // text.
    const std::string age = parenting->AgeBtnText()->text();
    parenting->ChoseAge();
    settle();
    ui::TestDriver driver(window_.get());
    ASSERT_TRUE(driver.findByText("请选择"));
    const gfx::Rect screen = parenting->view()->convertRectToView(parenting->view()->bounds(), window_.get());
    // The panel leaves a tenth of the width free at the left and 0.21 of the height below it, so a
    // point 5 from the lower left corner lies on the dim.
    ASSERT_TRUE(driver.tap({screen.minX() + 5, screen.maxY() - 5}));  // below the panel
    // Closing takes 0.2 s and the view leaves the screen at its end, so 0.3 s is enough.
    base::RunLoop::main().advance(0.3);
    EXPECT_FALSE(driver.findByText("请选择"));
    EXPECT_EQ(parenting->AgeBtnText()->text(), age);
    nav_->popToRootViewController(false);
    settle();

    const std::string folder = frame::StringHelper::GetTreasuryPath(frame::Session::current().parent());
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(base::writeFileAtomic(folder + "/page.html", "<html><body>第一版</body></html>"));
    auto page = std::make_shared<HtmlViewViewController>();
    page->initUrl(net::Url::fromFilePath(folder + "/page.html"));
    push(page);
    ASSERT_TRUE(pumpUntil([&] { return page->HtmlWebView()->visibleText().find("第一版") != std::string::npos; }));
    // Covers the page with another screen, so that the pop below makes it appear again.
    push(std::make_shared<ui::ViewController>());
    // Written while the page is covered: the web view still holds the first version, so the second
    // can show up only through a new load.
    ASSERT_TRUE(base::writeFileAtomic(folder + "/page.html", "<html><body>第二版</body></html>"));
    nav_->popViewController(false);
    EXPECT_TRUE(pumpUntil([&] { return page->HtmlWebView()->visibleText().find("第二版") != std::string::npos; }));
}

// The mine page's third and fourth rows open the age-band lists, each asking for its
// own first-level category at the band on its button, and again for a band chosen in
// the pop-up, even the one shown; the teaching-research rows follow the view's height.
TEST_F(LibraryScreensTest, TheMinePageOpensTheParentingAndTeachingResearchLists) {
    // `band` is a row of the pop-up, and the code sent is that row plus one. The second case
    // starts with an empty list and gets "5001" after the choice, so its rows show that the new
    // band reached the server.
    const struct {
        long row;
        const char* title;
        const char* cate1;
        std::vector<std::string> firstIds;  // at "0-3岁"
        long band;                          // row of the pop-up chosen, twice
        const char* caption;
        const char* code;
        std::vector<std::string> chosenIds;
        bool rowsByHeight;
    } cases[] = {
        {2, "育儿经", "4", {"4001"}, 4, "全部", "5", {"4001"}, false},
        {3, "教研通", "5", {}, 1, "3-4岁", "2", {"5001"}, true},
    };
    auto mine = push(std::make_shared<BBMyViewController>());
    auto ids = [](AgeBandListViewController& list) {
        std::vector<std::string> out;
        for (const auto& r : list.shownResources()) out.push_back(r->libId.value_or(""));
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        server_->clearRequestLog();
        mine->TBMyTableView()->layoutIfNeeded();
        // The row is chosen through the delegate method, and the screen it opens is then taken
        // from the top of the stack.
        mine->didSelectRowAtIndexPath(*mine->TBMyTableView(), ui::IndexPath::forRow(c.row, 0));
        settle();
        auto list = std::dynamic_pointer_cast<AgeBandListViewController>(nav_->topViewController());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->title(), c.title);
        EXPECT_EQ(list->AgeBtnText()->text(), "0-3岁");
        // Waits for the table and not for rows, since the teaching-research list has none at the
        // first band and the wait would never end.
        ASSERT_TRUE(pumpUntil([&] { return requestsOf("getLibraryByCate2") == 1 && list->TBTableView(); }));
        idle();
        EXPECT_EQ(ids(*list), c.firstIds);
        for (int time = 0; time < 2; ++time) {
            list->ChoseAge();
            settle();
            auto popUp = list->agePopUp();
            ASSERT_TRUE(popUp);
            // The pop-up's table needs a layout before it has a cell to tap.
            popUp->CATableView()->layoutIfNeeded();
            // A tap on the real cell goes the whole way through the window, so the dim or another
            // view lying over the row would make this fail.
            ASSERT_TRUE(ui::TestDriver(window_.get())
                            .tap(popUp->CATableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(c.band, 0)).get()));
            settle();
            // One request from the opening and one for each choice so far: 2 after the first
            // round, 3 after the second.
            ASSERT_TRUE(pumpUntil([&] { return requestsOf("getLibraryByCate2") == size_t(time) + 2; }));
            idle();
        }
        EXPECT_EQ(list->AgeBtnText()->text(), c.caption);
        EXPECT_EQ(ids(*list), c.chosenIds);
        // The opening asks for code "1", then the same chosen code goes out twice, the second time
        // for the band already on the button.
        EXPECT_EQ(paramsOf("getLibraryByCate2", "ageCate"), (std::vector<std::string>{"1", c.code, c.code}));
        EXPECT_EQ(paramsOf("getLibraryByCate2", "cate1Id"), (std::vector<std::string>(3, c.cate1)));
        // These lists have no second-level choice and send "0" in its place.
        EXPECT_EQ(paramsOf("getLibraryByCate2", "cate2Id"), (std::vector<std::string>(3, "0")));
        const gfx::Size view = list->view()->bounds().size;
        // The two kinds differ on purpose in what they scale with: 0.11 of the view's height, or
        // 50/360 of its width.
        EXPECT_NEAR(list->heightForRowAtIndexPath(*list->TBTableView(), ui::IndexPath::forRow(0, 0)).value_or(-1),
                    c.rowsByHeight ? view.height * 0.11 : view.width * 50 / 360, 0.01);
        nav_->popViewController(false);
        settle();
    }
}

TEST_F(LibraryScreensTest, OpeningGoesByKind) {
    const std::string folder = frame::StringHelper::GetTreasuryPath(frame::Session::current().parent());
    std::filesystem::create_directories(folder);
    // A local copy is named by the record's `fileMd5` and `fileSuffix`: "clip" with "MP4" finds
    // clip.MP4. No file is called "none", so those cases have to go online.
    ASSERT_TRUE(base::writeFileAtomic(folder + "/page.html", "<html><body>本地</body></html>"));
    ASSERT_TRUE(base::writeFileAtomic(folder + "/clip.MP4", "not really a movie"));
    ASSERT_TRUE(base::writeFileAtomic(folder + "/photo.jpg", "a picture"));
    struct Case {
        const char* name;
        const char* md5;
        const char* suffix;
        const char* fileUrl;
        bool localHtml;
        // "picture" is used as well: the image view that slides up over the list.
        const char* opens;    // "player", "web", "alert", or "" for nothing
        const char* address;  // what the player or the web screen got ("" unchecked)
    };
    // The address cases come in a pair: a plain space turns into %20, while one already escaped
    // stays as it is and is not escaped twice. The html cases show that the same local page opens
    // or not depending on the list's `opensLocalHtml`.
    const Case cases[] = {
        {"online mp3 in capitals", "none", "MP3", "http://127.0.0.1:1/a%20b.mp3", false, "player",
         "http://127.0.0.1:1/a%20b.mp3"},
        {"online video, space escaped", "none", "mp4", "http://127.0.0.1:1/a b.mp4", false, "player",
         "http://127.0.0.1:1/a%20b.mp4"},
        {"online html", "none", "html", "http://127.0.0.1:1/page.html", false, "web", "http://127.0.0.1:1/page.html"},
        {"online pdf does nothing", "none", "pdf", "http://127.0.0.1:1/a.pdf", false, "", ""},
        {"no copy, no address", "none", "mp3", "", false, "alert", ""},
        {"local video", "clip", "MP4", "", false, "player", ""},
        {"local html on a tab does nothing", "page", "html", "", false, "", ""},
        {"local html on a list opens", "page", "html", "", true, "web", ""},
        {"local picture", "photo", "jpg", "", false, "picture", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = push(std::make_shared<GivenList>(c.localHtml));
        auto r = std::make_shared<TCateLibMode>();
        r->libId = "1";
        r->fileMd5 = c.md5;
        r->fileSuffix = c.suffix;
        r->fileUrl = c.fileUrl;
        list->records = {r};
        list->openResourceAt(0);
        // Checked before the loop turns: a player whose address cannot be played
        // finishes (and closes) as soon as its loading reports.
        const std::string opens = c.opens;
        auto player = list->moviePlayer();
        // The absence is checked too, here and for the web page, alert and picture below, so a
        // record that opened two things at once would fail.
        EXPECT_EQ(player != nullptr, opens == "player");
        if (player && *c.address) {
            EXPECT_EQ(player->moviePlayer()->contentURL(), c.address);
        }
        auto web = std::dynamic_pointer_cast<HtmlViewViewController>(nav_->topViewController());
        EXPECT_EQ(web != nullptr, opens == "web");
        if (web && *c.address) {
            EXPECT_EQ(web->HtmlUrl()->str(), c.address);
        }
        if (web && !*c.address) {
            // The full address depends on the parent's folder, so the scheme is what shows that
            // the page came from the disk.
            EXPECT_EQ(web->HtmlUrl()->scheme(), "file");
        }
        EXPECT_EQ(alertMessages(), opens == "alert" ? std::vector<std::string>{"不支持在线播放请下载至本地"}
                                                    : std::vector<std::string>{});
        // The picture counts as open while its view has a superview; the view alone may exist
        // without being shown.
        EXPECT_EQ(list->scanIV() && list->scanIV()->superview(), opens == "picture");
        if (opens == "picture") {
            // It slides up over the list in 0.3 s.
            base::RunLoop::main().advance(0.3);
            EXPECT_EQ(list->scanIV()->frame(), list->view()->bounds());
        }
        // Visible alerts are shared by all screens, so one left standing would be counted in the
        // next case.
        ui::AlertView::dismissAll();
        settle();
        // Ends a player that is still up before its list is taken off the stack.
        if (list->moviePlayer()) list->movieFinishedCallback();
        nav_->popToRootViewController(false);
        settle();
    }
    // A copy that vanished between the tap and the opening.
    auto list = push(std::make_shared<GivenList>(false));
    TCateLibMode gone;
    gone.fileMd5 = "gone";
    gone.fileSuffix = "mp3";
    // `LocalPlayer` is called directly, which skips the choice between local and online, so it
    // meets a file that is not there. The message differs from the one for a record without an
    // address.
    list->LocalPlayer(gone);
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"该资源不支持在线播放"}));
}

TEST_F(LibraryScreensTest, ATopicWithAnAmpersandArrivesAsOneValue) {
    auto results = std::make_shared<SearchResultViewController>();
    results->InitSearchKey("英文&儿歌");
    push(results);
    ASSERT_TRUE(pumpUntil([&] { return !results->sections().empty(); }));
    // Sent unescaped, the "&" would end the value after "英文" and begin another parameter.
    EXPECT_EQ(paramsOf("getSearchResults", "topicName"), (std::vector<std::string>{"英文&儿歌"}));
    EXPECT_EQ(paramsOf("getSearchResults", "limitBegin"), (std::vector<std::string>{"0"}));
    ASSERT_EQ(results->shownResources().size(), 1u);
    EXPECT_EQ(results->shownResources()[0]->libId, "1003");
    EXPECT_EQ(results->sections(), (std::vector<std::string>{"专辑", "资源"}));
    // Albums come first in this reply, so the resources are in section 1; their row indexes belong
    // to that section and not to the whole table.
    EXPECT_EQ(results->resourceSection(), 1);
}

}  // namespace
}  // namespace library

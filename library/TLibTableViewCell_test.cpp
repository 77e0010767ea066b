/*
 * Drives one library row through fills, status updates and simulated taps, and reads the result
 * back from its labels, buttons and frames. The local copy is a real file under a temporary home,
 * so the row's state comes from disk as well as from the record passed in. Taps arrive in a
 * recording delegate that the fixture keeps alive. The last test builds its own cells, because the
 * row height is what varies there.
 */
#include "library/TLibTableViewCell.h"

#include <gtest/gtest.h>

#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace library {
namespace {

// Keeps taps in the order they arrive, so a test can compare the whole list and also notice a tap
// reported twice.
class Taps : public TLibDownloadDelegate {
public:
    void CollectionLib(long row, bool favoured) override { favours.push_back({row, favoured}); }
    void DownLoadLib(long row) override { downloads.push_back(row); }
    std::vector<std::pair<long, bool>> favours;
    std::vector<long> downloads;
};

class TLibTableViewCellTest : public ui::testing::UiTest {
protected:
    // The home root has to be set before the treasury path is asked for, so that the directory is
    // made inside the temporary home; present() later writes into that directory. The fixture
    // holds taps_ because the cell keeps its delegate only weakly: without this owner the taps
    // would reach nobody.
    void SetUp() override {
        UiTest::SetUp();
        base::AppHome::setRoot(dir_.path());
        std::filesystem::create_directories(frame::StringHelper::GetTreasuryPath(frame::Session::current().parent()));
        taps_ = std::make_shared<Taps>();
        cell_ = std::make_shared<TLibTableViewCell>(frame::Session::current(), ui::TableViewCellStyle::Value1,
                                                    "ShoWLibaryView", gfx::Rect{0, 0, 320, 62}, taps_);
    }
    // fileMd5 and fileSuffix matter most here: together they name the local copy that present()
    // writes, so "here" with "mp3" matches here.mp3. The suffix must stay the same in both places.
    TCateLibMode record(const char* md5, const char* favoured = "0") {
        TCateLibMode r;
        r.libId = "1001";
        r.libName = "小星星";
        r.cate3Name = "儿歌精选";
        r.openTimes = "128";
        r.fileSize = "195KB";
        r.fileSuffix = "mp3";
        r.fileMd5 = md5;
        r.isFavoured = favoured;
        return r;
    }
    void present(const char* md5) {
        ASSERT_TRUE(base::writeFileAtomic(
            frame::StringHelper::GetTreasuryPath(frame::Session::current().parent()) + "/" + md5 + ".mp3", "x"));
    }
    base::TestDir dir_;
    std::shared_ptr<Taps> taps_;
    std::shared_ptr<TLibTableViewCell> cell_;
};

using State = TLibTableViewCell::State;

TEST_F(TLibTableViewCellTest, RowStateFollowsTheDownloadAndTheLocalCopy) {
    present("here");
    // The file written is named "...mp3", that is ".." followed by ".mp3", so a plain existence
    // check would find it.
    present("..");  // a name that must never count, whatever is on disk
    struct Case {
        const char* name;
        const char* md5;
        bool downing;
        bool withStatus;  // the lists that also call SetCellDownStatus
        State state;
        bool isDown;
    };
    const Case cases[] = {
        {"absent", "gone", false, true, State::NotDownloaded, false},
        {"present", "here", false, true, State::Downloaded, true},
        {"running wins over a present file", "here", true, true, State::Downloading, false},
        {"unsafe name never counts", "..", false, true, State::NotDownloaded, false},
        {"fill only: present", "here", false, false, State::Downloaded, true},
        {"fill only: running download not shown", "gone", true, false, State::NotDownloaded, false},
    };
    // The cases share one cell on purpose, so a state left behind by one case shows up as a
    // failure in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = record(c.md5);
        r.isDowning = c.downing;
        // Each case fills the cell the last one left, as a reused row does.
        cell_->SetDownExpecteToRead(100, 60);
        // The indicator was just told 60 of 100, yet 0 is expected after the fill: a reused row
        // must not show the progress of the resource it held before.
        cell_->SetShowWithMode(r, "0", 0);
        EXPECT_EQ(cell_->TLDownloadInd()->progress(), 0);
        if (c.withStatus) cell_->SetCellDownStatus(r);
        EXPECT_EQ(cell_->state(), c.state);
        // With a running download and a status call, isDown is left unchecked, so the false in the
        // "running wins" case is never compared.
        if (!(c.downing && c.withStatus)) {
            EXPECT_EQ(r.isDown, c.isDown);
        }
        // Compares two truth values, so the arrow must be there for a downloaded copy and must be
        // absent in the other two states.
        EXPECT_EQ(cell_->accessoryType() == ui::TableViewCellAccessoryType::DisclosureIndicator,
                  c.state == State::Downloaded);
    }
    // Deleting the file and filling again brings the button back.
    auto r = record("here");
    // This first fill finds the file and marks the record as downloaded. The same record is then
    // used again after the file is removed, which proves that a fill looks at the disk anew and
    // does not rely on the old isDown.
    cell_->SetShowWithMode(r, "0", 0);
    std::filesystem::remove(frame::StringHelper::GetTreasuryPath(frame::Session::current().parent()) + "/here.mp3");
    cell_->SetShowWithMode(r, "0", 0);
    cell_->SetCellDownStatus(r);
    EXPECT_EQ(cell_->state(), State::NotDownloaded);
}

TEST_F(TLibTableViewCellTest, FillsTextsAndFavouriteAndReportsTapsWithTheRow) {
    // The value behaves as a number compared with 1: "01" selects the button, while "2" and the
    // empty text do not.
    const std::pair<const char*, bool> favoured[] = {
        {"1", true}, {"0", false}, {"2", false}, {"", false}, {"01", true}};
    for (auto [value, selected] : favoured) {
        auto r = record("gone", value);
        cell_->SetShowWithMode(r, "9", 9);
        EXPECT_EQ(cell_->TLFavor()->isSelected(), selected) << value;
    }
    // The position is passed counting from zero and shown counting from one, so "9" reads "10".
    EXPECT_EQ(cell_->TLNum()->text(), "10");
    EXPECT_EQ(cell_->TLTitle()->text(), "小星星");
    EXPECT_EQ(cell_->TLCateName()->text(), "儿歌精选");
    EXPECT_EQ(cell_->TLOpenTimes()->text(), "播放:128");
    EXPECT_EQ(cell_->TLSize()->text(), "195KB");

    // The record starts as a favourite, so one tap must turn it off and report row 3 with false,
    // the state after the tap. The row number comes from the tag given to the fill.
    auto r = record("gone", "1");
    cell_->SetShowWithMode(r, "3", 3);
    cell_->TLFavor()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    cell_->TLDownLoad()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(taps_->favours, (std::vector<std::pair<long, bool>>{{3, false}}));
    EXPECT_FALSE(cell_->TLFavor()->isSelected());
    EXPECT_EQ(taps_->downloads, (std::vector<long>{3}));
    EXPECT_EQ(cell_->state(), State::NotDownloaded);  // the screen changes it, not the tap

    cell_->SetCellDown(true);
    // The expected size comes first and the amount read second: 50 of 200 gives 0.25.
    cell_->SetDownExpecteToRead(200, 50);
    EXPECT_DOUBLE_EQ(cell_->TLDownloadInd()->progress(), 0.25);
}

// Both text lines and the size stay whole inside the row, the 44-point rows of the
// favourites, downloads, parenting and teaching-research lists included.
TEST_F(TLibTableViewCellTest, BothLinesAndTheSizeAreWholeInTheRow) {
    for (const double H : {44.0, 62.0}) {
        SCOPED_TRACE(H);
        TLibTableViewCell cell(frame::Session::current(), ui::TableViewCellStyle::Value1, "ShoWLibaryView",
                               {0, 0, 320, H}, taps_);
        auto r = record("gone");
        // A longer size text than the fixture's "195KB", so that the width check below has a
        // demanding case.
        r.fileSize = "195.55KB";
        cell.SetShowWithMode(r, "0", 0);
        const gfx::Rect title = cell.TLTitle()->frame(), cate = cell.TLCateName()->frame(),
                        size = cell.TLSize()->frame();
        EXPECT_GE(title.minY(), 0);
        EXPECT_GE(title.height(), cell.TLTitle()->font().lineHeight());
        // Edges may touch but not overlap: the title has to end at or above the line where the
        // album name begins.
        EXPECT_LE(title.maxY(), cate.minY());
        EXPECT_GE(cate.height(), cell.TLCateName()->font().lineHeight());
        EXPECT_LE(cate.maxY(), H);
        EXPECT_EQ(cell.TLOpenTimes()->frame().minY(), cate.minY());
        // Measured against the label's own wanted width, so a cut-off size text fails even when
        // its frame lies inside the row.
        EXPECT_GE(size.width(), cell.TLSize()->intrinsicContentSize().width);
        EXPECT_GE(size.height(), cell.TLSize()->font().lineHeight());
        EXPECT_LE(size.maxY(), H);
        EXPECT_GE(size.minX(), cell.TLFavor()->frame().maxX());
        // The size is centred on the download button; the small tolerance allows for rounding in
        // the halved widths.
        EXPECT_NEAR(size.midX(), cell.TLDownLoad()->frame().midX(), 0.01);
    }
}

}  // namespace
}  // namespace library

// The article cards: heights before any cell exists, the single card's layout with
// empty texts (every measured part 0), the multi-article card's inner table and rows,
// and taps that reach the delegate only for articles with a page.
#include <gtest/gtest.h>

#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/publicservice/KWPublicServiceImgTxtMsgCell.h"
#include "messaging/publicservice/KWPublicServiceMultiImgTxtCell.h"
#include "platform/ui/TestDriver.h"

namespace {

// Keeps the addresses in the order of the taps, so a test can check both which rows reported and
// which stayed silent.
class Taps : public KWPublicServiceMessageCellDelegate {
public:
    void didTapUrlInPublicServiceMessageCell(const std::string& url, const std::shared_ptr<KWMessageModel>&) override {
        urls.push_back(url);
    }
    std::vector<std::string> urls;
};

// Only title and address can be set; the remaining parts stay unset, so they add no text or
// picture to the layout.
std::shared_ptr<KWRichContentItem> article(std::optional<std::string> title, std::optional<std::string> url) {
    return KWRichContentItem::messageWithTitle(std::move(title), std::nullopt, std::nullopt, std::move(url),
                                               std::nullopt);
}

class PublicServiceCellsTest : public ChatFixture {
protected:
    // Wraps the content in a message whose other values are the same for each test, so differences
    // in layout come from the content and the width.
    std::shared_ptr<KWMessageModel> model(std::shared_ptr<KWMessageContent> content) {
        KWMessage m(7, std::string("school"), 2, 9, std::move(content));
        return std::make_shared<KWMessageModel>(m);
    }
    std::shared_ptr<Taps> taps_ = std::make_shared<Taps>();
};

TEST_F(PublicServiceCellsTest, AnEmptySingleArticleIs290HighWithThePictureAt26) {
    auto content = std::make_shared<KWPublicServiceRichContentMessage>();
    content->richConent = article(std::nullopt, std::nullopt);
    auto m = model(content);
    // The date of time 0 is not empty; the rest measure 0.
    const double D = KWPublicServiceImgTxtMsgCell::getDateFrame(*m, 320).height();
    // Date and read-all line are measured with the cell's own functions instead of written as
    // numbers, so the test holds whatever the font's metrics are.
    const double R =
        KWPublicServiceImgTxtMsgCell::getReadAllFrame(KWKitUtility::localized("ReadAll"), 320).height() - 10;
    // 290 is the card's 270 plus 10 above and 10 below it; D and R are added to both.
    EXPECT_EQ(KWPublicServiceImgTxtMsgCell::getCellHeight(*m, 320), 290 + D + R);

    auto cell = std::make_shared<KWPublicServiceImgTxtMsgCell>();
    cell->setFrame({0, 0, 320, 290 + D + R});
    cell->setDataModel(m);
    // Given in the card's coordinates: 252 wide at a cell width of 320, with 10 on either side in
    // a card of 272. Without the date the top would be 18 + 8 = 26.
    EXPECT_EQ(cell->imageView->frame(), (gfx::Rect{10, 18 + D + 8, 320 - 68, 200}));
    EXPECT_EQ(cell->container->frame(), (gfx::Rect{24, 10, 320 - 48, 270 + D + R}));
    EXPECT_EQ(cell->arrow->frame().minX(), 320 - 66);
}

// With real texts at phone widths, the picture lies inside the card with the same
// margin on both sides, below the title and date, and the card ends under the
// read-all line.
TEST_F(PublicServiceCellsTest, TheSingleArticlesPictureLiesInsideTheCard) {
    auto content = std::make_shared<KWPublicServiceRichContentMessage>();
    content->richConent = KWRichContentItem::messageWithTitle(
        std::string("春游通知"), std::string("本周五全园春游，请准备水壶和帽子。"),
        std::string("http://127.0.0.1/p.png"), std::string("http://127.0.0.1/a"), std::nullopt);
    auto m = model(content);
    // Two widths show that the layout follows the cell: the picture is 252 wide in the first and
    // 346 in the second.
    for (double w : {320.0, 414.0}) {
        auto cell = std::make_shared<KWPublicServiceImgTxtMsgCell>();
        // The height is asked for before the cell has its data, as a list does. The last check in
        // the loop compares it with the layout the cell then makes.
        cell->setFrame({0, 0, w, KWPublicServiceImgTxtMsgCell::getCellHeight(*m, w)});
        cell->setDataModel(m);
        const gfx::Rect card = cell->container->frame(), picture = cell->imageView->frame();
        EXPECT_EQ(card, (gfx::Rect{24, 10, w - 48, card.height()})) << w;
        EXPECT_EQ(picture.size, (gfx::Size{w - 68, 200})) << w;
        // Left margin against right margin: at 320 the card is 272 wide and the picture ends at
        // 262, so both are 10.
        EXPECT_EQ(picture.minX(), card.width() - picture.maxX()) << w;
        EXPECT_EQ(picture.minY(), cell->dateLabel->frame().maxY() + 8) << w;
        EXPECT_GT(cell->dateLabel->frame().minY(), cell->titleLabel->frame().minY()) << w;
        // The card has no fixed height; it closes 8 below the read-all line, however long the
        // texts above are.
        EXPECT_EQ(card.height(), cell->readallLabel->frame().maxY() + 8) << w;
        // The line under the article invites reading it whole.
        EXPECT_EQ(cell->readallLabel->text(), "阅读全文") << w;
        EXPECT_EQ(card.maxY() + 10, cell->frame().height()) << w;
    }
}

TEST_F(PublicServiceCellsTest, MultiArticleTablesKeepTheirFixedRowsAndHeights) {
    struct Case {
        size_t articles;
        // The table is 5 shorter than the cell in each case. For no articles the -5 isn't
        // compared, only the row count. Two more articles after the first add 130.
        double height, table;
    } cases[] = {{0, 0, -5}, {1, 175, 170}, {3, 305, 300}};
    for (const auto& c : cases) {
        auto content = std::make_shared<KWPublicServiceMultiRichContentMessage>();
        // The article at index 1 gets no address, which makes the middle row of the three-article
        // case the one that must ignore taps.
        for (size_t i = 0; i < c.articles; ++i)
            content->richConents.push_back(
                article("文章" + std::to_string(i),
                        i == 1 ? std::nullopt : std::optional<std::string>("http://127.0.0.1/a" + std::to_string(i))));
        EXPECT_EQ(KWPublicServiceMultiImgTxtCell::getCellHeight(*content, 320), c.height) << c.articles;
        auto cell = std::make_shared<KWPublicServiceMultiImgTxtCell>();
        cell->setFrame({0, 0, 320, c.height});
        // Set before the model, because the rows take the delegate over when they are made.
        cell->publicServiceDelegate = taps_;
        // The cell is placed in the window so that the layout pass below reaches its inner table.
        window_->addSubview(cell);
        cell->setDataModel(model(content));
        window_->layoutIfNeeded();
        if (c.articles == 0)
            EXPECT_EQ(cell->numberOfRowsInSection(*cell->tableView, 0), 0);
        else
            EXPECT_EQ(cell->tableView->frame(), (gfx::Rect{24, 5, 320 - 48, c.table})) << c.articles;
        // Only three articles give a lead, a middle and a last row to tell apart. The other cells
        // are taken out of the window before the next case puts in its own.
        if (c.articles != 3) {
            cell->removeFromSuperview();
            continue;
        }
        auto& table = *cell->tableView;
        // The first row holds the large lead article, and the following ones share a fixed lower
        // height.
        EXPECT_EQ(*cell->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 0)), 175);
        EXPECT_EQ(*cell->heightForRowAtIndexPath(table, ui::IndexPath::forRow(1, 0)), 60);
        // Rows are requested straight from the cell as the table's data source, and the casts
        // check the class: header cell for row 0, content cells after it.
        auto lead = std::dynamic_pointer_cast<KWPublicServiceMultiImgTxtCellHeaderCell>(
            cell->cellForRowAtIndexPath(table, ui::IndexPath::forRow(0, 0)));
        auto middle = std::dynamic_pointer_cast<KWPublicServiceMultiImgTxtCellContentCell>(
            cell->cellForRowAtIndexPath(table, ui::IndexPath::forRow(1, 0)));
        auto last = std::dynamic_pointer_cast<KWPublicServiceMultiImgTxtCellContentCell>(
            cell->cellForRowAtIndexPath(table, ui::IndexPath::forRow(2, 0)));
        ASSERT_TRUE(lead && middle && last);
        EXPECT_EQ(lead->headerLabel->frame().maxY(), 160);  // the caption ends at the picture's bottom
        // The line separates a row from the next one, so the middle row has it in its view tree
        // and the last row does not.
        EXPECT_TRUE(middle->line->superview());
        EXPECT_FALSE(last->line->superview());
        EXPECT_EQ(middle->headerLabel->numberOfLines(), 2);
        // The taps are called directly, without touch events. Three taps must leave two addresses,
        // a0 and a2, in that order.
        lead->onTaped();
        middle->onTaped();  // no page: nothing
        last->onTaped();
        EXPECT_EQ(taps_->urls, (std::vector<std::string>{"http://127.0.0.1/a0", "http://127.0.0.1/a2"}));
    }
}

}  // namespace

/*
 * Shows several articles in one chat card by embedding a table and serving as its data source and
 * delegate. setDataModel stores the content, replaces the table and reloads it, and the table then
 * asks back for row counts, heights and rows. Row 0 is built as the lead row and later ones as
 * compact rows; both size their own title and hand the article to the shared base, which fills in
 * picture and title and reports taps. getCellHeight works from the content alone, so the item can
 * be sized without a cell.
 */
#include "messaging/publicservice/KWPublicServiceMultiImgTxtCell.h"

#include <algorithm>

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Log.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

gfx::Size measureRow(const std::optional<std::string>& text, double maxWidth) {
    if (!text || text->empty()) return {0, 0};
    // The font must stay the same as in articleTitle, otherwise the measured size no longer fits
    // the drawn title.
    const gfx::Size s = gfx::TextLayout::boundingSize(*text, gfx::Font::preferred(gfx::TextStyle::Subheadline),
                                                      {maxWidth, 2000}, kwchat::kMeasureOptions);
    return {kwchat::ceilf32(s.width), kwchat::ceilf32(s.height)};
}

std::shared_ptr<ui::Label> articleTitle(int lines) {
    auto l = std::make_shared<ui::Label>();
    l->setTextAlignment(gfx::TextAlignment::Left);
    l->setLineBreakMode(gfx::LineBreakMode::CharWrap);
    // A line count of 0 means no limit, which the lead row uses because it caps the title by
    // height; compact rows pass 2.
    l->setNumberOfLines(lines);
    l->setFont(gfx::Font::preferred(gfx::TextStyle::Subheadline));
    return l;
}

}  // namespace

// ---- both rows ------------------------------------------------------------------------

KWPublicServiceArticleRow::KWPublicServiceArticleRow(const char* identifier, const gfx::Rect& frame, double height)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, identifier) {
    // Position and width come from the table's frame, and only the height is the row's own. The
    // title label is not made here: each derived constructor must create it before showArticle
    // runs, since that uses it unchecked.
    setFrame({frame.minX(), frame.minY(), frame.width(), height});
    headerImageView = std::make_shared<ui::RemoteImageView>();
    headerImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    headerImageView->setClipsToBounds(true);
    headerImageView->setPlaceholderImage(KWKitUtility::imageNamed("default_portrait", "Kestwin.bundle"));
    line = std::make_shared<ui::View>();
    line->setBackgroundColor(gfx::Color::fromRGB(221, 221, 221));
}

void KWPublicServiceArticleRow::showArticle(std::shared_ptr<KWRichContentItem> item) {
    richContent = std::move(item);
    headerImageView->setImageURL(richContent ? richContent->imageURL.value_or("") : "");
    headerLabel->setText(richContent ? richContent->title.value_or("") : "");
    // One recognizer for the row's life, acting only while its article has a page.
    if (tapInstalled_ || !richContent || !richContent->url) return;
    // The recognizer arrives with the first article that has a page. If the row is later reused
    // for one without a page, it stays and the check in onTaped stops the tap.
    tapInstalled_ = true;
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::State::Ended) onTaped();
    }));
}

void KWPublicServiceArticleRow::onTaped() {
    if (!richContent || !richContent->url) return;
    LOG_DEBUG("ontaped:");
    // A row knows its article but not the message around it, so it passes no model. The weak
    // pointer makes a tap harmless once the chat screen is gone.
    if (auto delegate = publicServiceDelegate.lock())
        delegate->didTapUrlInPublicServiceMessageCell(*richContent->url, nullptr);
}

// ---- lead row -------------------------------------------------------------------------

KWPublicServiceMultiImgTxtCellHeaderCell::KWPublicServiceMultiImgTxtCellHeaderCell(const gfx::Rect& frame)
    : KWPublicServiceArticleRow(kIdentifier, frame, 170) {
    setCornerRadius(4);
    setClipsToBounds(true);
    headerImageView->setFrame({10, 10, frame.width() - 20, 150});
    headerLabel = articleTitle(0);
    headerLabel->setTextColor(gfx::Color::white());
    headerLabel->setBackgroundColor(gfx::Color::black());
    // Half transparency lets the picture show through the black strip behind the title. The label
    // is added after the picture so that it lies on top.
    headerLabel->setAlpha(0.5);
    addSubview(headerImageView);
    addSubview(headerLabel);
    contentView()->addSubview(line);
}

void KWPublicServiceMultiImgTxtCellHeaderCell::setRichContent(std::shared_ptr<KWRichContentItem> item) {
    const double rowW = frame().width(), rowH = frame().height();
    // The title may cover at most the full 150 points of the picture, however long it is.
    const double h = std::min(measureRow(item ? item->title : std::nullopt, rowW - 20).height, 150.0);
    // The strip is aligned to the picture's lower edge: in a row 170 high, a title of 40 starts at
    // 120 and ends at 160, where the picture ends too.
    headerLabel->setFrame({10, rowH - h - 10, headerImageView->frame().width(), h});
    line->setFrame({0, rowH + 2, contentView()->frame().width() + 20, 1});
    // The article is handed over last because the measuring above still reads it.
    showArticle(std::move(item));
}

// ---- article row ----------------------------------------------------------------------

gfx::Size KWPublicServiceMultiImgTxtCellContentCell::getContentCellSize(const KWRichContentItem& item, double w) {
    // Only the width depends on the title; the height is a fixed 50, which keeps card heights
    // independent of text length. The 70 points cover the left margin of 10, the thumbnail of 50
    // and its right margin of 10.
    return {measureRow(item.title, w - 70).width, 50};
}

KWPublicServiceMultiImgTxtCellContentCell::KWPublicServiceMultiImgTxtCellContentCell(const gfx::Rect& frame)
    : KWPublicServiceArticleRow(kIdentifier, frame, 150) {
    // In a table 272 wide the thumbnail starts at 212, exactly where the widest title, 10 plus
    // 202, ends.
    headerImageView->setFrame({frame.width() - 60, 5, 50, 50});
    headerImageView->setCornerRadius(4);
    headerLabel = articleTitle(2);
    addSubview(headerImageView);
    addSubview(headerLabel);
}

void KWPublicServiceMultiImgTxtCellContentCell::setRichContent(std::shared_ptr<KWRichContentItem> item) {
    const gfx::Size s = item ? getContentCellSize(*item, frame().width()) : gfx::Size{0, 50};
    headerLabel->setFrame({10, 3, s.width, 50});
    const gfx::Rect f = frame();
    setFrame({f.minX(), f.minY(), f.width(), 50 + 20});
    // A recycled row may still carry the line from its last use, so it is taken off first and put
    // back only where another article follows.
    line->removeFromSuperview();
    if (isShowline) {
        // The line lands at 60, the thumbnail's 50 plus 10, which is the height the table gives
        // this row.
        line->setFrame({0, headerImageView->frame().height() + 10, contentView()->frame().width() + 20, 1});
        addSubview(line);
    }
    showArticle(std::move(item));
}

// ---- the card -------------------------------------------------------------------------

double KWPublicServiceMultiImgTxtCell::getCellHeight(const KWPublicServiceMultiRichContentMessage& content, double w) {
    if (content.richConents.empty()) return 0;
    double h = KWPublicServiceMultiImgTxtCellHeaderCell::getHeaderCellHeight();
    // Counting starts at 1 because the lead article is already in the header height. Three
    // articles give 175 + 65 + 65 = 305; the table is then 300 high and its rows take 175 + 60 +
    // 60 = 295.
    for (size_t i = 1; i < content.richConents.size(); ++i)
        h += KWPublicServiceMultiImgTxtCellContentCell::getContentCellSize(*content.richConents[i], w - 48).height +
             10 + 5;
    return h;
}

void KWPublicServiceMultiImgTxtCell::setDataModel(const std::shared_ptr<KWMessageModel>& m) {
    KWMessageBaseCell::setDataModel(m);
    // Any other kind of content leaves this null, and the table then reports no rows.
    content_ = m ? std::dynamic_pointer_cast<KWPublicServiceMultiRichContentMessage>(m->content) : nullptr;
    // The previous table belongs to the earlier model and would otherwise stay visible beneath the
    // new one.
    if (tableView) tableView->removeFromSuperview();
    const double w = frame().width();
    const double H = content_ ? getCellHeight(*content_, w) : 0;
    tableView = std::make_shared<ui::TableView>(gfx::Rect{24, 5, w - 48, H - 5}, ui::TableViewStyle::Plain);
    // The cell must already be owned by a shared pointer here, so a model cannot be set from a
    // constructor or on a stack object.
    auto self = std::static_pointer_cast<KWPublicServiceMultiImgTxtCell>(shared_from_this());
    tableView->setDataSource(
        std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    tableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    tableView->setCornerRadius(4);
    tableView->setClipsToBounds(true);
    tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView->setTableFooterView(std::make_shared<ui::View>());
    // The card is as tall as its rows need, so drags are left to the chat list around it.
    tableView->setScrollEnabled(false);
    baseContentView()->addSubview(tableView);
    // The reload comes last, since it depends on the content, the data source and the delegate
    // being in place.
    tableView->reloadData();
}

long KWPublicServiceMultiImgTxtCell::numberOfRowsInSection(ui::TableView&, long) {
    return content_ ? static_cast<long>(content_->richConents.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> KWPublicServiceMultiImgTxtCell::cellForRowAtIndexPath(ui::TableView& table,
                                                                                         const ui::IndexPath& path) {
    // Rows exist only while there is content, which is why the pointer is not checked. An index
    // past the end throws instead of reading beyond the list.
    const auto& item = content_->richConents.at(static_cast<size_t>(path.row));
    if (path.row == 0) {
        auto row = std::dynamic_pointer_cast<KWPublicServiceMultiImgTxtCellHeaderCell>(
            table.dequeueReusableCell(KWPublicServiceMultiImgTxtCellHeaderCell::kIdentifier));
        if (!row) row = std::make_shared<KWPublicServiceMultiImgTxtCellHeaderCell>(table.frame());
        // The row copies the delegate when it is built, so the card's own delegate has to be set
        // before its model; a later change does not reach rows already made.
        row->publicServiceDelegate = publicServiceDelegate;
        row->setRichContent(item);
        return row;
    }
    auto row = std::dynamic_pointer_cast<KWPublicServiceMultiImgTxtCellContentCell>(
        table.dequeueReusableCell(KWPublicServiceMultiImgTxtCellContentCell::kIdentifier));
    if (!row) row = std::make_shared<KWPublicServiceMultiImgTxtCellContentCell>(table.frame());
    row->publicServiceDelegate = publicServiceDelegate;
    // This must be set before setRichContent, which reads it. With three articles row 1 gets a
    // line (2 < 3) and row 2, the last, gets none.
    row->isShowline = static_cast<size_t>(path.row) + 1 < content_->richConents.size();
    row->setRichContent(item);
    return row;
}

std::optional<double> KWPublicServiceMultiImgTxtCell::heightForRowAtIndexPath(ui::TableView&,
                                                                              const ui::IndexPath& path) {
    if (path.row == 0) return KWPublicServiceMultiImgTxtCellHeaderCell::getHeaderCellHeight();
    const auto& item = content_->richConents.at(static_cast<size_t>(path.row));
    // The width passed in affects only the title's width, so a further row comes to 50 + 10 = 60
    // whatever its text.
    return KWPublicServiceMultiImgTxtCellContentCell::getContentCellSize(*item, tableView->frame().width()).height + 10;
}

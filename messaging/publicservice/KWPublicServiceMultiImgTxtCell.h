// KWPublicServiceMultiImgTxtCell: the card of several public-service articles in the
// chat list: a small non-scrolling table, rebuilt on every model, whose first row is
// the lead article (a 150-point picture with its title laid over it) and whose other
// rows are compact (title beside a 50-point thumbnail). Height 175 + 65 per further
// article; the table is 5 points shorter than that and lays further rows out 60
// high. A tap on an article with a page goes to the public-service delegate.
//
//   KWPublicServiceMultiImgTxtCellHeaderCell   the lead row
//   KWPublicServiceMultiImgTxtCellContentCell  a further article's row
//
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include "messaging/chat/KWMessageBaseCell.h"
#include "messaging/publicservice/KWPublicServiceMessageCellDelegate.h"
#include "messaging/publicservice/KWPublicServiceMultiRichContentMessage.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

// What both article rows share: the article, its picture, its title, a separator
// line, and a tap that reports the article's page to the delegate.
class KWPublicServiceArticleRow : public ui::TableViewCell {
public:
    KWPublicServiceArticleRow(const char* identifier, const gfx::Rect& frame, double height);
    // Reports the article's page, when it has one.
    void onTaped();

    std::weak_ptr<KWPublicServiceMessageCellDelegate> publicServiceDelegate;
    std::shared_ptr<KWRichContentItem> richContent;
    std::shared_ptr<ui::RemoteImageView> headerImageView;
    std::shared_ptr<ui::Label> headerLabel;
    std::shared_ptr<ui::View> line;

protected:
    // Keeps the article and shows its picture; from then on taps act while it has a page.
    void showArticle(std::shared_ptr<KWRichContentItem> item);

private:
    bool tapInstalled_ = false;
};

class KWPublicServiceMultiImgTxtCellHeaderCell : public KWPublicServiceArticleRow {
public:
    static constexpr const char* kIdentifier = "mpnewscellheadercell";
    static double getHeaderCellHeight() { return 175; }
    explicit KWPublicServiceMultiImgTxtCellHeaderCell(const gfx::Rect& frame);
    std::string className() const override { return "KWPublicServiceMultiImgTxtCellHeaderCell"; }
    void setRichContent(std::shared_ptr<KWRichContentItem> item);
};

class KWPublicServiceMultiImgTxtCellContentCell : public KWPublicServiceArticleRow {
public:
    static constexpr const char* kIdentifier = "mpnewscellcontentcell";
    static gfx::Size getContentCellSize(const KWRichContentItem& item, double width);
    explicit KWPublicServiceMultiImgTxtCellContentCell(const gfx::Rect& frame);
    std::string className() const override { return "KWPublicServiceMultiImgTxtCellContentCell"; }
    void setRichContent(std::shared_ptr<KWRichContentItem> item);

    bool isShowline = false;
};

class KWPublicServiceMultiImgTxtCell : public KWMessageBaseCell,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    static constexpr const char* kIdentifier = "kwMPMsgCellIndentifier";
    std::string className() const override { return "KWPublicServiceMultiImgTxtCell"; }
    // The item height without the time separator: 0 without articles.
    static double getCellHeight(const KWPublicServiceMultiRichContentMessage& content, double width);

    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;

    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;

    std::weak_ptr<KWPublicServiceMessageCellDelegate> publicServiceDelegate;
    std::shared_ptr<ui::TableView> tableView;

private:
    std::shared_ptr<KWPublicServiceMultiRichContentMessage> content_;
};

// KWPublicServiceImgTxtMsgCell: the card of a single public-service article in the
// chat list: title, send date, a 200-point picture, the summary and a read-all line
// with an arrow, on a white rounded card. Its height is computed before any cell
// exists (getCellHeight: title + date + summary + read-all + 290). A tap on an article
// with a page address goes to the public-service delegate.
//
// Made and reused by the chat screen's collection view; main thread only.
#pragma once

#include "messaging/chat/KWMessageBaseCell.h"
#include "messaging/publicservice/KWPublicServiceMessageCellDelegate.h"
#include "messaging/publicservice/KWPublicServiceRichContentMessage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

class KWPublicServiceImgTxtMsgCell : public KWMessageBaseCell {
public:
    static constexpr const char* kIdentifier = "kwMPSingleMsgCellIndentifier";
    std::string className() const override { return "KWPublicServiceImgTxtMsgCell"; }

    static gfx::Rect getTitleFrame(const KWPublicServiceRichContentMessage& content, double width);
    static gfx::Rect getDateFrame(const KWMessageModel& model, double width);
    static gfx::Rect getImageFrameWithWidth(double width) { return {10, 0, width - 68, 200}; }
    static gfx::Rect getContentFrame(const KWPublicServiceRichContentMessage& content, double width);
    static gfx::Rect getReadAllFrame(const std::string& text, double width);
    // The item height without the time separator.
    static double getCellHeight(const KWMessageModel& model, double width);
    // The send date as the card shows it.
    static std::string dateText(const KWMessageModel& model);

    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;
    void onTaped();

    std::weak_ptr<KWPublicServiceMessageCellDelegate> publicServiceDelegate;
    std::shared_ptr<ui::View> container;
    std::shared_ptr<ui::Label> titleLabel, dateLabel, contentLabel, readallLabel;
    std::shared_ptr<ui::RemoteImageView> imageView;
    std::shared_ptr<ui::View> line;
    std::shared_ptr<ui::ImageView> arrow;

private:
    void makeViews();
    bool tapInstalled_ = false;
};

// ClassCircleTableViewCell: one post of the class feed: portrait, name and type
// word; the post text (folded or not) with its fold button; the picture grid; the
// time and the comment button; the grey box with the likes line and the comments.
// Every frame follows from the main screen's width and the post's layout model.
// User actions go to the delegate (the feed). Owned by the feed's table; main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "classcircle/WFTextView.h"
#include "classcircle/YMTextData.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace classcircle {

// The comment button, carrying its row.
class YMButton : public ui::Button {
public:
    YMButton() : ui::Button(ui::ButtonType::Custom) {}
    std::string className() const override { return "YMButton"; }
    ui::IndexPath appendIndexPath;
};

// The small triangle on the grey box's top edge.
class Canvas : public ui::View {
public:
    explicit Canvas(const gfx::Rect& frame);
    std::string className() const override { return "Canvas"; }
    void draw(cairo_t* cr, const gfx::Rect& rect) override;
    // Moves to the first point, lines to the others, then fills and strokes.
    static void drawPolygon(cairo_t* cr, const std::vector<gfx::Point>& points);
};

class ClassCircleCellDelegate {
public:
    virtual ~ClassCircleCellDelegate() = default;
    virtual void replyAction(YMButton& button) = 0;
    virtual void changeFoldState(std::shared_ptr<YMTextData> model, long long row) = 0;
    virtual void showImageViewWithImageViews(const std::vector<std::string>& pictures, long long tag) = 0;
    virtual void clickRichText(long long row, long long replyIndex) = 0;
    virtual void longClickRichText(long long row, long long replyIndex) = 0;
};

class ClassCircleTableViewCell : public ui::TableViewCell, public WFCoretextDelegate {
public:
    static constexpr int kPictureTagBase = 9999;
    static constexpr int kCommentButtonTag = 1451;

    // Builds the fixed views; `pad` chooses the portrait's size (the pad form).
    ClassCircleTableViewCell(std::string reuseIdentifier, bool pad);
    std::string className() const override { return "ClassCircleTableViewCell"; }

    // Shows one post (phone or pad numbers by the screen's idiom).
    void setYMViewWith(std::shared_ptr<YMTextData> model, const ui::IndexPath& indexPath);
    void foldText();

    void clickWFCoretext(const std::u16string& text, long long replyIndex) override;
    void longClickWFCoretext(const std::u16string& text, long long replyIndex) override;

    long long stamp = 0;
    std::weak_ptr<ClassCircleCellDelegate> delegate;

    // The views, for the feed and for tests.
    const std::shared_ptr<ui::ImageView>& userHeaderImage() const { return userHeaderImage_; }
    const std::shared_ptr<ui::Label>& userNameLbl() const { return userNameLbl_; }
    const std::shared_ptr<ui::Label>& userIntroLbl() const { return userIntroLbl_; }
    const std::shared_ptr<ui::Button>& foldBtn() const { return foldBtn_; }
    const std::vector<std::shared_ptr<WFTextView>>& ymShuoshuoArray() const { return ymShuoshuoArray_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& imageArray() const { return imageArray_; }
    const std::vector<std::shared_ptr<WFTextView>>& ymFavourArray() const { return ymFavourArray_; }
    const std::vector<std::shared_ptr<WFTextView>>& ymTextArray() const { return ymTextArray_; }
    const std::shared_ptr<ui::ImageView>& favourImage() const { return favourImage_; }
    const std::shared_ptr<ui::ImageView>& replyImageView() const { return replyImageView_; }
    const std::shared_ptr<Canvas>& canvas() const { return canvas_; }
    const std::shared_ptr<YMButton>& replyBtn() const { return replyBtn_; }
    const std::shared_ptr<ui::Button>& timeBtn() const { return timeBtn_; }
    const std::shared_ptr<ui::Label>& userCreateTime() const { return userCreateTime_; }
    const std::shared_ptr<YMTextData>& tempDate() const { return tempDate_; }

private:
    void tapImageView(const std::vector<std::string>& pictures, int tag);
    std::shared_ptr<WFTextView> textView(const gfx::Rect& frame);
    // Filling the cell for one post, part by part, top to bottom.
    struct Geometry;
    void showPoster(const WFMessageBody& body);
    void layOutPost(const YMTextData& m, const Geometry& g);
    void layOutPictures(const YMTextData& m, const Geometry& g);
    void addPictureView(const gfx::Rect& frame, int tag);
    void layOutLikes(const YMTextData& m, const Geometry& g);
    double layOutReplies(const YMTextData& m, const Geometry& g);  // the replies' height
    void layOutReplyBox(const Geometry& g, double repliesHeight);

    std::shared_ptr<ui::ImageView> userHeaderImage_;
    std::shared_ptr<ui::Label> userNameLbl_;
    std::shared_ptr<ui::Label> userIntroLbl_;
    std::vector<std::shared_ptr<WFTextView>> ymShuoshuoArray_;
    std::shared_ptr<ui::Button> foldBtn_;
    std::vector<std::shared_ptr<ui::ImageView>> imageArray_;
    std::vector<std::string> pictureAddresses_;
    std::vector<std::shared_ptr<WFTextView>> ymFavourArray_;
    std::shared_ptr<ui::ImageView> favourImage_;
    std::vector<std::shared_ptr<WFTextView>> ymTextArray_;
    std::shared_ptr<ui::ImageView> replyImageView_;
    std::shared_ptr<Canvas> canvas_;
    std::shared_ptr<YMButton> replyBtn_;
    std::shared_ptr<ui::Button> timeBtn_;
    std::shared_ptr<ui::Label> userCreateTime_;
    std::shared_ptr<YMTextData> tempDate_;
};

}  // namespace classcircle

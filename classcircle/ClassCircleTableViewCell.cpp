/*
 * Fills a feed cell from a post's layout model. The constructor builds the lasting views once;
 * setYMViewWith then works out a Geometry from the screen and the model and hands it to one step
 * per part, so the parts line up because they share the same sums. Text views are rebuilt for each
 * post, picture views are reused by index, and the reply box comes last because its height needs
 * the measured comments. Events go on to a weakly held delegate, except a long press outside the
 * comments, which fills the pasteboard.
 */
#include "classcircle/ClassCircleTableViewCell.h"

#include <algorithm>

#include "platform/graphics/Image.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace classcircle {

namespace {
const gfx::Color kNameColor = frame::palette::nameBlue();
const gfx::Color kBoxColor = frame::palette::panelGrey();
const gfx::Color kGrey = gfx::Color::white(0.5);
}  // namespace

Canvas::Canvas(const gfx::Rect& frame) : ui::View(frame) { setBackgroundColor(gfx::Color::white()); }

// fill_preserve keeps the path for the stroke, which then clears it; both use the source colour
// the caller has set.
void Canvas::drawPolygon(cairo_t* cr, const std::vector<gfx::Point>& points) {
    if (points.empty()) return;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

// In the 10 by 6 canvas the corners are (5,0), (0,6) and (10,6), so the tip points up and the base
// meets the box.
void Canvas::draw(cairo_t* cr, const gfx::Rect& rect) {
    ui::View::draw(cr, rect);
    const double w = bounds().size.width, h = bounds().size.height;
    kBoxColor.setSource(cr);
    drawPolygon(cr, {{w / 2, 0}, {0, h}, {w, h}, {w / 2, 0}});
}

// No text view is made here, because textView needs shared_from_this, which works only once a
// shared_ptr owns the cell. The pad flag must match the screen's idiom, since Geometry asks the
// screen and not this flag.
ClassCircleTableViewCell::ClassCircleTableViewCell(std::string reuseIdentifier, bool pad)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundColor(gfx::Color::clear());
    const auto& content = contentView();
    const double w = ui::Screen::main().bounds().size.width;
    const double side = pad ? 80 : 40;
    userHeaderImage_ = std::make_shared<ui::ImageView>(gfx::Rect{{10, 5}, {side, side}});
    userHeaderImage_->setBackgroundColor(gfx::Color::clear());
    userHeaderImage_->setContentMode(ui::ContentMode::ScaleAspectFill);
    userHeaderImage_->setClipsToBounds(true);
    content->addSubview(userHeaderImage_);
    // Gives 55 on a phone (10 + 40 + 5) and 95 on a pad (10 + 80 + 5), the same column as
    // Geometry::left.
    const double x0 = 10 + side + 5;
    userNameLbl_ = std::make_shared<ui::Label>(gfx::Rect{{x0, 0}, {200, 30}});
    userNameLbl_->setFont(gfx::Font::systemFont(18));
    userNameLbl_->setTextColor(kNameColor);
    content->addSubview(userNameLbl_);
    userIntroLbl_ = std::make_shared<ui::Label>(gfx::Rect{{w - 50, 5}, {40, 30}});
    userIntroLbl_->setNumberOfLines(1);
    userIntroLbl_->setFont(gfx::Font::systemFont(18));
    userIntroLbl_->setTextAlignment(gfx::TextAlignment::Right);
    userIntroLbl_->setTextColor(kGrey);
    content->addSubview(userIntroLbl_);
    foldBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    foldBtn_->setTitle("展开");
    foldBtn_->setBackgroundColor(gfx::Color::clear());
    foldBtn_->titleLabel().setFont(gfx::Font::systemFont(15));
    foldBtn_->setTitleColor(kGrey);
    foldBtn_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { foldText(); });
    content->addSubview(foldBtn_);
    replyImageView_ = std::make_shared<ui::ImageView>();
    replyImageView_->setBackgroundColor(kBoxColor);
    replyImageView_->setClipsToBounds(true);
    replyImageView_->setCornerRadius(5);
    content->addSubview(replyImageView_);
    canvas_ = std::make_shared<Canvas>(gfx::Rect{{0, 0}, {10, 6}});
    content->addSubview(canvas_);
    replyBtn_ = std::make_shared<YMButton>();
    replyBtn_->setImage(gfx::Image::named("fw_r2_c2.png"));
    replyBtn_->setTag(kCommentButtonTag);
    replyBtn_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) {
        if (auto d = delegate.lock()) d->replyAction(*replyBtn_);
    });
    content->addSubview(replyBtn_);
    timeBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    userCreateTime_ = std::make_shared<ui::Label>(gfx::Rect{{0, 0}, {60, 18}});
    userCreateTime_->setNumberOfLines(1);
    userCreateTime_->setText("11-22");
    userCreateTime_->setFont(gfx::Font::systemFont(12));
    userCreateTime_->setTextColor(kGrey);
    userCreateTime_->setBackgroundColor(gfx::Color::white());
    timeBtn_->addSubview(userCreateTime_);
    content->addSubview(timeBtn_);
    favourImage_ = std::make_shared<ui::ImageView>(gfx::Image::named("zan.png"));
    favourImage_->setFrame({});
    content->addSubview(favourImage_);
}

// The view reports back to this cell with its replyIndex. Only layOutReplies sets that index; the
// post and likes views keep the default, which the click handlers use to tell them apart.
std::shared_ptr<WFTextView> ClassCircleTableViewCell::textView(const gfx::Rect& frame) {
    auto view = std::make_shared<WFTextView>(frame);
    view->delegate = std::static_pointer_cast<ClassCircleTableViewCell>(shared_from_this());
    return view;
}

// Where a post's parts go, worked out once from the screen and the post's measures.
struct ClassCircleTableViewCell::Geometry {
    // Phone example: W 320, folded height 100, 4 pictures, likes 25. Then s = (320 - 65) / 3 = 85,
    // G = 100 + 30 = 130, B = 93 + 85 + 93 = 271 and L = 33, which puts the likes at G + B = 401
    // and the first comment at 434.
    explicit Geometry(const YMTextData& m) {
        pad = ui::Screen::main().isPad();
        W = ui::Screen::main().bounds().size.width;
        left = pad ? 95 : 55;    // text column
        inset = pad ? 110 : 70;  // text width = W - inset
        T = m.foldOrNot ? m.shuoshuoHeight : m.unFoldShuoHeight;
        const double F = m.islessLimit ? 0 : 30;
        n = m.showImageArray.size();
        // Integer division counts the rows after the first: 3 pictures give 0, 4 give 1, 7 give 2.
        // Zero is kept apart because n is unsigned and n - 1 would wrap.
        const double r = n > 0 ? static_cast<double>((n - 1) / 3) : 0;
        s = pad ? (W - 145) / 3 : (W - 65) / 3;
        fh = m.favourHeight;
        L = fh != 0 ? fh + 8 : 0;
        c = m.replyDataSource ? m.replyDataSource->size() : 0;
        G = T + F;
        // Each further row counts s + 8 here, while layOutPictures steps by s - 1; the likes, box
        // and buttons follow this number.
        B = n == 0 ? (pad ? 80 : 90) : (pad ? 83 : 93) + s + r * (s + 8);
    }
    bool pad;
    double W, left, inset;
    double T;   // the post's text height
    size_t n;   // pictures
    double s;   // a picture's side
    double fh;  // the likes line's height
    double L;   // the likes line with its gap, or nothing
    size_t c;   // replies
    double G;   // the text and its fold button
    double B;   // from below the text to the likes line
};

// The model and its message body must not be null. Row and model are stored because later taps are
// answered from them. layOutReplies runs as the argument of layOutReplyBox, so the comments are
// measured before the box is sized.
void ClassCircleTableViewCell::setYMViewWith(std::shared_ptr<YMTextData> m, const ui::IndexPath& p) {
    const Geometry g(*m);

    replyBtn_->appendIndexPath = p;
    tempDate_ = m;
    stamp = p.row;

    const WFMessageBody& body = *m->messageBody;
    showPoster(body);
    layOutPost(*m, g);
    layOutPictures(*m, g);
    layOutLikes(*m, g);
    layOutReplyBox(g, layOutReplies(*m, g));
    userCreateTime_->setText(body.posterTime);
}

void ClassCircleTableViewCell::showPoster(const WFMessageBody& body) {
    // A reused cell may still show another poster's portrait; without an address the bundled
    // picture is set after the RemoteImage call, so it is the last one put in place here.
    if (body.posterImgstr.empty()) {
        ui::RemoteImage::setImage(userHeaderImage_, "", nullptr);
        userHeaderImage_->setImage(gfx::Image::named("Btn_Person.png"));
    } else {
        ui::RemoteImage::setImage(userHeaderImage_, body.posterImgstr, nullptr);
    }
    userNameLbl_->setText(body.posterName);
    userIntroLbl_->setText(body.posterIntro.value_or(""));
}

void ClassCircleTableViewCell::layOutPost(const YMTextData& m, const Geometry& g) {
    // Clearing the list alone would leave the previous post's text in the content view, so each
    // view is taken out first.
    for (auto& v : ymShuoshuoArray_) v->removeFromSuperview();
    ymShuoshuoArray_.clear();
    auto post = textView({{g.left, g.pad ? 30.0 : 45.0}, {g.W - g.inset, 0}});
    post->attributedData = m.attributedDataShuoshuo;
    post->isFold = m.foldOrNot;
    post->isDraw = true;
    post->setOldString(m.showShuoShuo, m.completionShuoshuo);
    contentView()->addSubview(post);
    post->setFrame({{g.left, g.pad ? 30.0 : 45.0}, {g.W - g.inset, g.T}});
    ymShuoshuoArray_.push_back(post);

    // Five points below the text: 45 + T + 5 on a phone, 30 + T + 5 on a pad.
    foldBtn_->setFrame({{g.left, g.T + (g.pad ? 35 : 50)}, {50, 20}});
    foldBtn_->setHidden(m.islessLimit);
    foldBtn_->setTitle(m.foldOrNot ? "展开" : "收起");
}

// Picture views are kept from one post to the next: a picture still loading lands in
// the view that asked for it, however often the table refills the cell.
void ClassCircleTableViewCell::layOutPictures(const YMTextData& m, const Geometry& g) {
    const bool pad = g.pad;
    const double s = g.s;
    pictureAddresses_ = m.showImageArray;
    // Surplus views go from the back, so the view at index k keeps the tag kPictureTagBase + k it
    // was made with.
    while (imageArray_.size() > g.n) {
        imageArray_.back()->removeFromSuperview();
        imageArray_.pop_back();
    }
    for (size_t k = 0; k < g.n; ++k) {
        const double col = static_cast<double>(k % 3), row = static_cast<double>(k / 3);
        const gfx::Rect frame{{(pad ? 100 : 60) + col * s, g.G + (pad ? 41 : 51) + row * (s - 1)}, {s - 2, s - 2}};
        if (k == imageArray_.size()) addPictureView(frame, kPictureTagBase + static_cast<int>(k));
        auto& picture = imageArray_[k];
        picture->setFrame(frame);
        // A view that already has this address and an image is left alone, which spares a new
        // request when the same post is shown again.
        if (ui::RemoteImage::addressOf(*picture) != m.showImageArray[k] || !picture->image())
            ui::RemoteImage::setImage(picture, m.showImageArray[k], nullptr);
    }
}

void ClassCircleTableViewCell::addPictureView(const gfx::Rect& frame, int tag) {
    // The gesture belongs to a view inside this cell, so a strong pointer in its handler would
    // form a cycle and keep the cell alive.
    const std::weak_ptr<ClassCircleTableViewCell> weak =
        std::static_pointer_cast<ClassCircleTableViewCell>(shared_from_this());
    auto picture = std::make_shared<ui::ImageView>(frame);
    // Square thumbnails: the picture is cropped to fill, never squeezed.
    picture->setContentMode(ui::ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->setUserInteractionEnabled(true);
    picture->setBackgroundColor(gfx::Color::clear());
    picture->setTag(tag);
    picture->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, tag](ui::GestureRecognizer& gr) {
        if (gr.state() != ui::GestureRecognizer::Recognized) return;
        // The addresses are read at the moment of the tap, so a reused view hands over the current
        // post's pictures, not those it was first made for.
        if (auto self = weak.lock()) self->tapImageView(self->pictureAddresses_, tag);
    }));
    contentView()->addSubview(picture);
    imageArray_.push_back(picture);
}

void ClassCircleTableViewCell::layOutLikes(const YMTextData& m, const Geometry& g) {
    for (auto& v : ymFavourArray_) v->removeFromSuperview();
    ymFavourArray_.clear();
    // The likes line sits 5 points inside the box whatever the number of picture rows,
    // right above the comments (rising 5 points a picture row left a blank line
    // between them and pushed it out of the box).
    const double likesTop = g.G + g.B;
    // Starting 20 points in leaves room for the icon, which covers left + 2 to left + 18. Without
    // likes the view is still made, with height 0.
    auto likes = textView({{g.left + 20, likesTop}, {g.W - g.inset, 0}});
    likes->attributedData = m.attributedDataFavour;
    likes->isDraw = true;
    likes->isFold = false;
    likes->canClickAll = false;
    likes->setTextColor(kNameColor);
    likes->setOldString(m.showFavour, m.completionFavour);
    contentView()->addSubview(likes);
    likes->setFrame({{g.left + 20, likesTop}, {g.W - g.inset, g.fh}});
    ymFavourArray_.push_back(likes);
    favourImage_->setFrame(g.fh != 0 ? gfx::Rect{{g.left + 2, likesTop + 2}, {16, 14}}
                                     : gfx::Rect{{g.left + 2, likesTop + 2}, {0, 0}});
}

double ClassCircleTableViewCell::layOutReplies(const YMTextData& m, const Geometry& g) {
    for (auto& v : ymTextArray_) v->removeFromSuperview();
    ymTextArray_.clear();
    double y = g.G + g.L + g.B, sum = 0;
    for (size_t i = 0; i < g.c; ++i) {
        const WFReplyBody& e = (*m.replyDataSource)[i];
        auto line = textView({{g.left + 5, y}, {g.W - g.inset, 0}});
        line->replyIndex = static_cast<long long>(i);
        line->isFold = false;
        if (i < m.attributedDataReply.size()) line->attributedData = m.attributedDataReply[i];
        std::u16string cooked = i < m.completionReplySource.size() ? m.completionReplySource[i] : u"";
        line->setOldString(YMTextData::replyLine(e), cooked);
        // The height depends on the text set just above; it sizes this line and places the next
        // one 5 points below it.
        const double h = line->getTextHeight();
        line->setFrame({{g.left + 5, y}, {g.W - g.inset, h}});
        contentView()->addSubview(line);
        ymTextArray_.push_back(line);
        y += h + 5;
        sum += h;
    }
    // Line heights only; layOutReplyBox adds the gaps between them.
    return sum;
}

void ClassCircleTableViewCell::layOutReplyBox(const Geometry& g, double repliesHeight) {
    const double boxTop = g.G + g.B - 5;
    double buttonY;
    // The test also protects g.c - 1 below, which is unsigned and would wrap at zero. Without
    // comments the box shrinks to nothing and the triangle is hidden.
    if (g.c > 0) {
        replyImageView_->setFrame(
            {{g.left, boxTop}, {g.W - (g.pad ? 105 : 65), g.L + repliesHeight + 5 * static_cast<double>(g.c - 1) + 4}});
        canvas_->setFrame({{g.left + 10, boxTop - 5}, {10, 6}});
        canvas_->setHidden(false);
        buttonY = boxTop - 24;
    } else {
        replyImageView_->setFrame({{g.left, boxTop}, {0, 0}});
        canvas_->setHidden(true);
        buttonY = g.G + g.B - 24;
    }
    replyBtn_->setFrame({{g.W - 45, buttonY}, {40, 18}});
    // The time stays at G + B - 29 in both cases, because buttonY is already 5 less when there are
    // comments; only the comment button shifts.
    timeBtn_->setFrame({{g.left, g.c > 0 ? buttonY : buttonY - 5}, {60, 18}});
}

// Flips the flag in the shared model and the button's title but moves no frame: the new height
// takes effect when setYMViewWith next runs for this post. Before the first post there is no model
// and nothing happens.
void ClassCircleTableViewCell::foldText() {
    if (!tempDate_) return;
    tempDate_->foldOrNot = !tempDate_->foldOrNot;
    foldBtn_->setTitle(tempDate_->foldOrNot ? "展开" : "收起");
    if (auto d = delegate.lock()) d->changeFoldState(tempDate_, stamp);
}

void ClassCircleTableViewCell::tapImageView(const std::vector<std::string>& pictures, int tag) {
    if (auto d = delegate.lock()) d->showImageViewWithImageViews(pictures, tag);
}

// Passes a click on only for a comment and only with empty text: index -1 means the text is no
// comment, and a non-empty text means a name was hit.
void ClassCircleTableViewCell::clickWFCoretext(const std::u16string& text, long long replyIndex) {
    if (replyIndex == -1 || !text.empty()) return;
    if (auto d = delegate.lock()) d->clickRichText(stamp, replyIndex);
}

// Text with index -1 is copied here without telling the delegate; a held comment is left to the
// delegate.
void ClassCircleTableViewCell::longClickWFCoretext(const std::u16string& text, long long replyIndex) {
    if (replyIndex == -1) {
        ui::Pasteboard::general().setString(base::Text::toUtf8(text));
        return;
    }
    if (auto d = delegate.lock()) d->longClickRichText(stamp, replyIndex);
}

}  // namespace classcircle

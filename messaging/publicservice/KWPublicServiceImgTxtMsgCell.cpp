/*
 * Measures and lays out the card of one article from top to bottom. The static frame functions
 * size the text for a given cell width and serve two callers: getCellHeight, which needs no cell,
 * and setDataModel, which stacks the same sizes with a running y. Both must use the same gaps, or
 * the card no longer fits its item. The views are made for the first model and refilled on reuse,
 * and a tap reads the model held at that moment.
 */
#include "messaging/publicservice/KWPublicServiceImgTxtMsgCell.h"

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DateFormat.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

gfx::Size measureCard(const std::optional<std::string>& text, double fontSize, double maxWidth) {
    // Absent text takes no room, but the fixed gaps around it remain in both the height and the
    // layout.
    if (!text || text->empty()) return {0, 0};
    const gfx::Size s = kwchat::measure(*text, fontSize, {maxWidth, 2000});
    // Rounding up keeps a fraction of a point from making the label smaller than its text, which
    // could wrap or cut the last line.
    return {kwchat::ceilf32(s.width), kwchat::ceilf32(s.height)};
}

const KWRichContentItem* articleOf(const KWPublicServiceRichContentMessage& c) { return c.richConent.get(); }

std::optional<std::string> titleOf(const KWPublicServiceRichContentMessage& c) {
    return articleOf(c) ? articleOf(c)->title : std::nullopt;
}
std::optional<std::string> digestOf(const KWPublicServiceRichContentMessage& c) {
    return articleOf(c) ? articleOf(c)->digest : std::nullopt;
}

std::shared_ptr<ui::Label> cardLabel(double fontSize, const gfx::Color& color) {
    auto l = std::make_shared<ui::Label>();
    l->setNumberOfLines(0);
    l->setFont(gfx::Font::systemFont(fontSize));
    l->setTextColor(color);
    l->setTextAlignment(gfx::TextAlignment::Left);
    return l;
}

}  // namespace

std::string KWPublicServiceImgTxtMsgCell::dateText(const KWMessageModel& model) {
    // The sent time is divided down from milliseconds to the seconds the formatter is given. The
    // pattern is localized, so the text's length varies and the date is measured like any other
    // text.
    return base::DateFormat::format(static_cast<double>(model.sentTime / 1000), KWKitUtility::localized("DateFormat"));
}

gfx::Rect KWPublicServiceImgTxtMsgCell::getTitleFrame(const KWPublicServiceRichContentMessage& content, double w) {
    // At a cell width of 320 the card is 272 wide and the title wraps at 242, so it keeps 10
    // points on the left and at least 20 on the right.
    const gfx::Size s = measureCard(titleOf(content), 18, w - 78);
    return {10, -5, s.width, s.height};
}

gfx::Rect KWPublicServiceImgTxtMsgCell::getDateFrame(const KWMessageModel& model, double w) {
    const gfx::Size s = measureCard(dateText(model), 14, w - 68);
    return {10, 0, s.width, s.height};
}

gfx::Rect KWPublicServiceImgTxtMsgCell::getContentFrame(const KWPublicServiceRichContentMessage& content, double w) {
    const gfx::Size s = measureCard(digestOf(content), 14, w - 68);
    // The extra 10 points are padding inside the label's frame. getCellHeight takes them off again
    // because its constant already counts them; getReadAllFrame works the same way.
    return {10, 0, s.width, s.height + 10};
}

gfx::Rect KWPublicServiceImgTxtMsgCell::getReadAllFrame(const std::string& text, double w) {
    // The narrower limit leaves room for the arrow: at width 320 the text ends at 248 at the
    // latest and the arrow starts at 254.
    const gfx::Size s = measureCard(text, 14, w - 82);
    return {10, 0, s.width, s.height + 10};
}

double KWPublicServiceImgTxtMsgCell::getCellHeight(const KWMessageModel& model, double w) {
    auto content = std::dynamic_pointer_cast<KWPublicServiceRichContentMessage>(model.content);
    const double T = content ? getTitleFrame(*content, w).height() : 0;
    const double D = getDateFrame(model, w).height();
    const double C = content ? getContentFrame(*content, w).height() - 10 : 0;
    const double R = getReadAllFrame(KWKitUtility::localized("ReadAll"), w).height() - 10;
    // The constant is the sum of the fixed parts in setDataModel: 18 for the title, 8 after the
    // date, 208 for the picture, 18 for the summary and 18 for the read-all line make a card of
    // 270 plus text, with 10 points above it and 10 below.
    return T + D + C + R + 290;
}

void KWPublicServiceImgTxtMsgCell::makeViews() {
    // A reused cell already has its views, and adding a second set would stack cards on top of
    // each other.
    if (container) return;
    container = std::make_shared<ui::View>();
    titleLabel = cardLabel(18, gfx::Color::black());
    dateLabel = cardLabel(14, gfx::Color::gray());
    contentLabel = cardLabel(14, gfx::Color::gray());
    readallLabel = cardLabel(14, gfx::Color::fromRGB(21, 21, 21));
    imageView = std::make_shared<ui::RemoteImageView>();
    imageView->setClipsToBounds(true);
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    line = std::make_shared<ui::View>();
    line->setBackgroundColor(gfx::Color::fromRGB(221, 221, 221));
    arrow = std::make_shared<ui::ImageView>(KWKitUtility::imageNamed("arrow", "Kestwin.bundle"));
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{titleLabel, dateLabel, imageView,
                                                                          contentLabel, line, readallLabel, arrow})
        container->addSubview(v);
    baseContentView()->addSubview(container);
}

void KWPublicServiceImgTxtMsgCell::setDataModel(const std::shared_ptr<KWMessageModel>& m) {
    KWMessageBaseCell::setDataModel(m);
    makeViews();
    auto content = m ? std::dynamic_pointer_cast<KWPublicServiceRichContentMessage>(m->content) : nullptr;
    if (!content) return;
    const double w = frame().width();
    const gfx::Rect tf = getTitleFrame(*content, w);
    // The measured frame starts at -5, so the title sits 5 points below the card's top edge and 13
    // points remain between it and the date.
    titleLabel->setFrame({tf.minX(), tf.minY() + 10, tf.width(), tf.height()});
    titleLabel->setText(titleOf(*content).value_or(""));
    double y = tf.height() + 18;
    const gfx::Rect df = getDateFrame(*m, w);
    dateLabel->setFrame({10, y, df.width(), df.height()});
    dateLabel->setText(dateText(*m));
    y += df.height() + 8;
    imageView->setFrame({10, y, w - 68, 200});
    // The address is set even when the article has no picture, so that a reused cell does not keep
    // the previous article's address.
    imageView->setImageURL(content->richConent ? content->richConent->imageURL.value_or("") : "");
    y += 200 + 8;
    const gfx::Rect cf = getContentFrame(*content, w);
    contentLabel->setFrame({10, y, cf.width(), cf.height()});
    contentLabel->setText(digestOf(*content).value_or(""));
    y += cf.height() + 8;
    // The summary has just added a gap of 8, and the line is drawn in the middle of it.
    line->setFrame({12, y - 4, contentView()->frame().width() - 72, 1});
    const std::string readAll = KWKitUtility::localized("ReadAll");
    const gfx::Rect rf = getReadAllFrame(readAll, w);
    readallLabel->setFrame({10, y, rf.width(), rf.height()});
    readallLabel->setText(readAll);
    // Half the arrow's own height is taken off to centre it on the read-all text.
    arrow->setFrame({w - 66, y + rf.height() / 2 - 4, 8, 8});
    // The card's height is known only now that y has passed the last label. The frames above are
    // relative to this container, not to the cell.
    container->setFrame({24, 10, w - 48, y + rf.height() + 8});
    container->setBackgroundColor(gfx::Color::white());
    container->setCornerRadius(4);
    container->setClipsToBounds(true);
    // One recognizer for the cell's life; it acts only while the article has a page.
    if (!tapInstalled_) {
        tapInstalled_ = true;
        addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
            if (g.state() == ui::GestureRecognizer::State::Ended) onTaped();
        }));
    }
}

void KWPublicServiceImgTxtMsgCell::onTaped() {
    auto content = model() ? std::dynamic_pointer_cast<KWPublicServiceRichContentMessage>(model()->content) : nullptr;
    if (!content || !content->richConent || !content->richConent->url) return;
    // The delegate is held weakly, so a tap after the chat screen is gone does nothing.
    if (auto d = publicServiceDelegate.lock())
        d->didTapUrlInPublicServiceMessageCell(*content->richConent->url, model());
}

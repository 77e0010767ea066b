/*
 * Lays out the page from top to bottom, each part placed from the frame of the one above it:
 * header, web view, attachment box. Building takes two steps, because the constructor cannot hand
 * out shared pointers to itself: create first makes the object, then hooks up the web view's
 * delegate and adds the box. A tap runs from a row's recognizer through resourceTap to the weakly
 * held delegate, and the row's tag carries its index all the way.
 */
#include "homework/QuestionView.h"

#include "homework/ResourceKind.h"
#include "platform/base/Json.h"
#include "platform/net/Url.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace homework {

namespace {

const gfx::Color kFrameGrey{0.63, 0.63, 0.63};

// Compares in pixels, not points: 320x480 points at scale 1 matches, while the same points at
// scale 2 give 640x960 and do not.
bool smallScreen() {
    const auto& screen = ui::Screen::main();
    const gfx::Size mode{screen.bounds().size.width * screen.scale(), screen.bounds().size.height * screen.scale()};
    return mode == gfx::Size{320, 480};
}

}  // namespace

// Use this rather than the constructor: the delegate and the row taps need an owning shared_ptr,
// which exists only once make_shared has returned.
std::shared_ptr<QuestionView> QuestionView::create(const gfx::Rect& frame, const StuAsmMode& record,
                                                   const base::Json& package) {
    auto view = std::make_shared<QuestionView>(frame, record);
    view->contentWebView_->setDelegate(std::static_pointer_cast<web::WebViewDelegate>(view));
    view->addResourceView(package);
    return view;
}

// The header's height follows the screen's width, not the view's. With both 320 wide the header is
// 45 * 320 / 360 = 40 high, the web view starts at 60 and ends at 130, or at 200 on the small
// screen.
QuestionView::QuestionView(const gfx::Rect& frame, const StuAsmMode& record) : ui::View(frame) {
    setBackgroundColor(gfx::Color::white());
    const double W = frame.size.width, sw = ui::Screen::main().bounds().size.width;
    titleView_ = std::make_shared<TitleView>(gfx::Rect{1, 0, W - 2, 45 * sw / 360});
    addSubview(titleView_);
    titleView_->setTitleVieWithAsm(record);
    contentWebView_ = std::make_shared<web::WebView>(
        gfx::Rect{1, titleView_->frame().maxY() + 20, W - 2, smallScreen() ? 140.0 : 70.0});
    addSubview(contentWebView_);
}

// A path that gives no URL leaves the web view as it was.
void QuestionView::loadHtml(const std::string& path) {
    if (auto url = net::Url::fromFilePath(path)) contentWebView_->loadRequest({*url});
}

// The old block leaves the page before the new one is stored, so at most one is shown; null just
// takes it away.
void QuestionView::setLimiteView(std::shared_ptr<LimiteView> view) {
    if (limiteView_) limiteView_->removeFromSuperview();
    limiteView_ = std::move(view);
    if (limiteView_) addSubview(limiteView_);
}

void QuestionView::setLimiteTime(const std::string& text) {
    if (limiteView_) limiteView_->setTimer(text);
}

// Needs the web view's frame, so it runs after the constructor. A package that is no object counts
// as an empty list.
void QuestionView::addResourceView(const base::Json& package) {
    assignementId_ = base::stringValue(package, "assignmentId").value_or("");
    base::Json list = package.is_object() ? package.value("resourceList", base::Json::array()) : base::Json::array();
    // A resourceList of another type, such as a string, also becomes an empty list, so the count
    // and the loop below work on an array.
    if (!list.is_array()) list = base::Json::array();
    const gfx::Rect web = contentWebView_->frame();
    const double boxW = frame().size.width - 20;
    // Five attachments make the box 40 + 30 * 5 = 190 high; none leave just the title strip's 40.
    resourceView_ = std::make_shared<ui::View>(
        gfx::Rect{10, web.maxY() + 5, boxW, kBoxTitleHeight + kRowHeight * double(list.size())});
    resourceView_->setBackgroundColor(gfx::Color::white());
    resourceView_->setCornerRadius(6);
    resourceView_->setBorderWidth(0.5);
    resourceView_->setBorderColor(kFrameGrey);
    // Keeps the square corners of the title strip and the last row inside the rounded frame.
    resourceView_->setClipsToBounds(true);
    addSubview(resourceView_);
    resourceView_->addSubview(createResourceTitleView({0, 0, boxW, kBoxTitleHeight}, long(list.size())));
    // The rows belong to this view and their recognizers keep the handler, so a strong pointer
    // here would be a cycle that never frees the page.
    std::weak_ptr<QuestionView> weak = std::static_pointer_cast<QuestionView>(shared_from_this());
    for (size_t i = 0; i < list.size(); ++i) {
        auto row = createResourceItem(list[i], {0, kBoxTitleHeight + kRowHeight * double(i), boxW, kRowHeight});
        // resourceTap reports this tag, so it must stay the position in resourceList.
        row->setTag(int(i));
        auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (self && g.view()) self->resourceTap(*g.view());
        });
        row->addGestureRecognizer(tap);
        resourceView_->addSubview(row);
    }
}

std::shared_ptr<ui::View> QuestionView::createResourceTitleView(const gfx::Rect& frame, long count) {
    auto title = std::make_shared<ui::View>(frame);
    title->setBackgroundColor(gfx::Color::white(0.93));
    title->setBorderWidth(0.4);
    title->setBorderColor(kFrameGrey);
    const double h = frame.size.height;
    // Leaves room at the right that grows with the height: at 300 by 40 the label is 300 - 1.25 *
    // 32 - 14 = 246 wide.
    auto label = std::make_shared<ui::Label>(gfx::Rect{4, 4, frame.size.width - 1.25 * (h - 8) - 14, 2 * h / 3});
    label->setFont(gfx::Font::systemFont(18));
    label->setTextColor(gfx::Color::black());
    label->setBackgroundColor(gfx::Color::clear());
    label->setTextAlignment(gfx::TextAlignment::Left);
    label->setText("附件: 共" + std::to_string(count) + "个");
    title->addSubview(label);
    return title;
}

std::shared_ptr<ui::View> QuestionView::createResourceItem(const base::Json& resource, const gfx::Rect& frame) {
    const std::string suffix = base::stringValue(resource, "fileSuffix").value_or("");
    const ResourceLabel kind = ResourceKind::questionLabelOf(suffix);
    return resourceItem(kind.label, kind.icon, base::stringValue(resource, "resourceName").value_or(""), frame);
}

// The icon is centred for kRowHeight, (30 - 15) / 2 = 7.5, and both sizes are fixed, so another
// row height needs changes here too.
std::shared_ptr<ui::View> QuestionView::resourceItem(const std::string& /*type*/, const std::string& image,
                                                     const std::string& name, const gfx::Rect& frame) {
    auto row = std::make_shared<ui::View>(frame);
    auto icon = std::make_shared<ui::ImageView>(gfx::Rect{4, 7.5, 15, 15});
    icon->setImage(gfx::Image::named(image));
    row->addSubview(icon);
    auto label = std::make_shared<ui::Label>(gfx::Rect{23, 0, frame.size.width - 110, 30});
    label->setFont(gfx::Font::systemFont(13));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextColor(gfx::Color::black());
    label->setTextAlignment(gfx::TextAlignment::Left);
    label->setText(name);
    row->addSubview(label);
    return row;
}

// The flash holds the row strongly, so it can finish even if the page goes meanwhile. The delegate
// is told at once, without waiting for the animation to end.
void QuestionView::resourceTap(ui::View& row) {
    auto flashed = std::static_pointer_cast<ui::View>(row.shared_from_this());
    ui::animate(
        0.1, [flashed] { flashed->setAlpha(0.1); }, [flashed](bool) { flashed->setAlpha(1); });
    if (auto d = delegate_.lock()) d->resourceItemTap(row.tag());
}

}  // namespace homework

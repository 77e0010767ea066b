/*
 * Builds, measures and wires the rows of a profile table. A row starts at the screen's width with
 * height 0; its setter puts the texts into the labels, then updateFrame reads them back, places
 * the subviews and sets the row's height, so a row has no usable height before its setter has run.
 * Taps go to a weakly held delegate, to the application's openURL or to a callback, and the switch
 * row sends its change to the client and waits for an answer. The free helpers at the top hold the
 * measuring and tap rules the rows share.
 */
#include "messaging/publicservice/KWPublicServiceProfileCells.h"

#include <algorithm>
#include <cairo.h>
#include <cfloat>

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/client/KWIMClient.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

namespace {

// Gives the size a label needs for its text within the given limits. Missing or empty text gives 0
// by 0, so it adds nothing to a row's height. Rounding up keeps a fraction of a point from
// clipping the last line or forcing another wrap.
gfx::Size measureIn(const std::optional<std::string>& text, const gfx::Font& font, double maxWidth,
                    double maxHeight = 2000) {
    if (!text || text->empty()) return {0, 0};
    const gfx::Size s = gfx::TextLayout::boundingSize(*text, font, {maxWidth, maxHeight}, kwchat::kMeasureOptions);
    return {kwchat::ceilf32(s.width), kwchat::ceilf32(s.height)};
}

gfx::Size titleSize(const std::optional<std::string>& text) { return measureIn(text, gfx::Font::systemFont(18), 115); }

bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// Installs a tap that calls a member function of the cell. The recogniser keeps a plain reference
// to the cell, so it must not outlive it. Each call adds one more recogniser, so a setter that
// uses this is to run once per row.
template <class Cell>
void onTap(Cell& cell, void (Cell::*handler)()) {
    cell.addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([&cell, handler](ui::GestureRecognizer& g) {
        // Other states of the gesture pass through here too; acting on Ended alone gives one call
        // per tap.
        if (g.state() == ui::GestureRecognizer::State::Ended) (cell.*handler)();
    }));
}

}  // namespace

// ---- shared ---------------------------------------------------------------------------

KWPublicServiceProfileCell::KWPublicServiceProfileCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, "hello") {
    // The width must be right from the start, because the layouts, and the action row's
    // constructor, compute from frame().width().
    const gfx::Rect screen = ui::Screen::main().bounds();
    setFrame({screen.minX(), screen.minY(), screen.width(), 0});
}

std::shared_ptr<ui::Label> KWPublicServiceProfileCell::titleLabel() {
    auto l = std::make_shared<ui::Label>();
    l->setNumberOfLines(0);
    l->setFont(gfx::Font::systemFont(18));
    l->setTextColor(gfx::Color::black());
    l->setTextAlignment(gfx::TextAlignment::Left);
    return l;
}

std::shared_ptr<ui::Label> KWPublicServiceProfileCell::valueLabel(gfx::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>();
    l->setNumberOfLines(0);
    // Wrapping by character lets a long number or a text without spaces break inside the width
    // instead of running past it.
    l->setLineBreakMode(gfx::LineBreakMode::CharWrap);
    l->setTextColor(gfx::Color::gray());
    l->setFont(gfx::Font::systemFont(14));
    l->setTextAlignment(alignment);
    return l;
}

// Changes the height alone; origin and width stay as they are, so a row can be laid out again
// after it has been placed.
void KWPublicServiceProfileCell::setHeight(double h) {
    const gfx::Rect f = frame();
    setFrame({f.minX(), f.minY(), f.width(), h});
}

void KWPublicServiceProfileCell::draw(cairo_t* cr, const gfx::Rect& rect) {
    ui::TableViewCell::draw(cr, rect);
    if (!drawsRule_) return;
    cairo_save(cr);
    // A stroke is centred on its path: in a row 44 high the grey line at y 44 covers 43.5 to 44.5,
    // so half of it falls inside the row. Save and restore keep the line width and colour from
    // leaking into later drawing.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 5, -1, rect.width() - 10, 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 226 / 255.0, 226 / 255.0, 226 / 255.0);
    cairo_rectangle(cr, 5, rect.height(), rect.width() - 10, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

KWPublicServiceProfileValueCell::KWPublicServiceProfileValueCell(gfx::TextAlignment valueAlignment)
    : title(titleLabel()), content(valueLabel(valueAlignment)) {
    contentView()->addSubview(title);
    contentView()->addSubview(content);
}

void KWPublicServiceProfileValueCell::setTexts(const std::optional<std::string>& t,
                                               const std::optional<std::string>& c) {
    title->setText(t.value_or(""));
    content->setText(c.value_or(""));
}

// ---- plain and owner ------------------------------------------------------------------

KWPublicServiceProfilePlainCell::KWPublicServiceProfilePlainCell()
    : KWPublicServiceProfileValueCell(gfx::TextAlignment::Left) {}

// The texts must be set before updateFrame, which measures what the labels hold.
void KWPublicServiceProfilePlainCell::setTitle(const std::optional<std::string>& t,
                                               const std::optional<std::string>& c) {
    setTexts(t, c);
    updateFrame();
}

// Places the value beside the title. It calls the virtual measureFont, so it belongs in the
// setters and not in a constructor, where a subclass's font would not yet be in force.
void KWPublicServiceProfilePlainCell::updateFrame() {
    const double W = frame().width();
    const gfx::Size t = titleSize(title->text());
    title->setFrame({16, 10, t.width, t.height});
    const gfx::Font font = measureFont();
    // The value starts at x 123 and may take W - 151, which leaves 28 on the right: at W 320 it
    // ends at 292 at the latest.
    const gfx::Size v = measureIn(content->text(), font, W - 151);
    double y = 10;
    // A value shorter than the title is centred on it, then moved by half the difference in
    // x-height so that the letters line up. With heights 22 and 17 and x-heights 9 and 7, y is 2.5
    // + 1 + 10 = 13.5.
    if (v.height < t.height)
        y = static_cast<float>((t.height - v.height) / 2 + (gfx::Font::systemFont(18).xHeight() - font.xHeight()) / 2 +
                               10);
    content->setFrame({123, y, v.width, v.height});
    // Taken before sizeToFit, so the row's height follows the measured size whatever sizeToFit
    // makes of the label.
    const double h = std::max(title->frame().height(), content->frame().height()) + 10 + 8;
    content->sizeToFit();
    setHeight(h);
}

KWPublicServiceProfileOwnerCell::KWPublicServiceProfileOwnerCell() {
    setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
}

void KWPublicServiceProfileOwnerCell::setTitle(const std::optional<std::string>& t, const std::optional<std::string>& c,
                                               const std::optional<std::string>& url,
                                               std::weak_ptr<KWPublicServiceProfileViewUrlDelegate> d) {
    setTexts(t, c);
    urlString = url;
    updateFrame();
    // Without an address no tap is installed. The delegate may be stored afterwards because
    // onTaped looks it up only when the tap comes.
    if (present(url)) onTap(*this, &KWPublicServiceProfileOwnerCell::onTaped);
    delegate = std::move(d);
}

void KWPublicServiceProfileOwnerCell::onTaped() {
    // The delegate may be gone by the time of the tap; then nothing opens.
    if (auto d = delegate.lock()) d->gotoUrl(urlString.value_or(""));
}

// ---- telephone ------------------------------------------------------------------------

KWPublicServiceProfileTelCell::KWPublicServiceProfileTelCell()
    : KWPublicServiceProfileValueCell(gfx::TextAlignment::Right) {}

void KWPublicServiceProfileTelCell::setTitle(const std::optional<std::string>& t,
                                             const std::optional<std::string>& number) {
    setTexts(t, number);
    if (present(number)) onTap(*this, &KWPublicServiceProfileTelCell::onTel);
    updateFrame();
}

void KWPublicServiceProfileTelCell::updateFrame() {
    const double W = frame().width();
    const gfx::Size t = titleSize(title->text());
    title->setFrame({16, 10, t.width, t.height});
    // Limited to W - 131, the width is at most 189 at W 320, and 189 + 123 = 312 passes the test
    // below. A number 90 wide gets x 202 and ends at 292.
    const gfx::Size v = measureIn(content->text(), gfx::Font::preferred(gfx::TextStyle::Subheadline), W - 131);
    if (v.width + 123 < W)
        content->setFrame({W - v.width - 28, 10, v.width, v.height});
    else
        content->setFrame({100, 8, v.width, v.height});
    setHeight(std::max(title->frame().height(), content->frame().height()) + 10 + 8);
}

// Dials exactly what the label shows, so changing the label's text changes the number dialled.
void KWPublicServiceProfileTelCell::onTel() { ui::Application::shared().openURL("telprompt://" + content->text()); }

// ---- URL ------------------------------------------------------------------------------

KWPublicServiceProfileUrlCell::KWPublicServiceProfileUrlCell() : title(titleLabel()) {
    drawsRule_ = false;
    contentView()->addSubview(title);
    setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
}

void KWPublicServiceProfileUrlCell::setTitle(const std::optional<std::string>& t, const std::optional<std::string>& url,
                                             std::weak_ptr<KWPublicServiceProfileViewUrlDelegate> d) {
    title->setText(t.value_or(""));
    urlString = url;
    updateFrame();
    if (present(url)) onTap(*this, &KWPublicServiceProfileUrlCell::onTaped);
    delegate = std::move(d);
}

void KWPublicServiceProfileUrlCell::updateFrame() {
    const gfx::Size t = titleSize(title->text());
    title->setFrame({16, 10, t.width, t.height});
    // With no value to compare, the title alone decides: a title 22 high gives a row of 40.
    setHeight(t.height + 10 + 8);
}

void KWPublicServiceProfileUrlCell::onTaped() {
    if (auto d = delegate.lock()) d->gotoUrl(urlString.value_or(""));
}

// ---- receive messages -----------------------------------------------------------------

KWPublicServiceProfileRcvdMsgCell::KWPublicServiceProfileRcvdMsgCell()
    : title(titleLabel()), switcher(std::make_shared<ui::Switch>()) {
    // Captures the bare this pointer, so the switch must not send events after its row has gone.
    switcher->addTarget(ui::ControlEventValueChanged, [this](ui::Control&) { switchAction(); });
    contentView()->addSubview(title);
    contentView()->addSubview(switcher);
    const gfx::Size s = contentView()->frame().size;
    LOG_DEBUG("frame size is " << s.width << ", " << s.height);
}

void KWPublicServiceProfileRcvdMsgCell::setTitleText(const std::optional<std::string>& text) {
    title->setText(text.value_or(""));
    updateFrame();
}

void KWPublicServiceProfileRcvdMsgCell::updateFrame() {
    const double W = frame().width();
    // Unlike the other rows' titles, this one has practically no height limit.
    const gfx::Size t = measureIn(title->text(), gfx::Font::systemFont(18), 115, FLT_MAX);
    const gfx::Size s = switcher->intrinsicContentSize();
    // The taller of the two sets the line and the other is centred on it. With a title 22 high and
    // a switch 31 high, the title gets y 14.5, the switch y 10, and the row is 49 high.
    const double m = std::max(t.height, s.height);
    title->setFrame({16, (m - t.height) / 2 + 10, t.width, t.height});
    switcher->setFrame({W - 8 - s.width - 10, (m - s.height) / 2 + 10, s.width, s.height});
    setHeight(std::max(title->frame().height(), switcher->frame().height()) + 10 + 8);
}

void KWPublicServiceProfileRcvdMsgCell::switchAction() {
    const bool on = switcher->isOn();
    // Without a profile there is no account to address, so it has to be assigned before the user
    // can reach the switch.
    if (!serviceProfile) return;
    // The answer may come after the table has been rebuilt; a weak pointer lets the row go in the
    // meantime, and the answer is then dropped.
    std::weak_ptr<ui::View> weak = shared_from_this();
    // Both outcomes set the switch to the state read when the request was made, and a failure is
    // also logged. The hop to the main queue is needed because this touches a view.
    auto answer = [weak, on](bool failed) {
        base::DispatchQueue::main()->async([weak, on, failed] {
            if (failed) LOG_WARN("set error");
            if (auto self = std::static_pointer_cast<KWPublicServiceProfileRcvdMsgCell>(weak.lock()))
                self->switcher->setOn(on);
        });
    };
    // The flag passed is the opposite of the switch: turning it off sends true, to block the
    // notices.
    KWIMClient::sharedKWIMClient()->setConversationNotificationStatus(
        serviceProfile->publicServiceType, serviceProfile->publicServiceId, !on, [answer](int) { answer(false); },
        [answer](int) { answer(true); });
}

// ---- action ---------------------------------------------------------------------------

KWPublicServiceProfileActionCell::KWPublicServiceProfileActionCell()
    : button(std::make_shared<ui::Button>(ui::ButtonType::System)) {
    drawsRule_ = false;
    button->setCornerRadius(5);
    // The base constructor has already given the row the screen's width, so at 320 the button is
    // 304 wide with 8 on each side.
    button->setFrame({8, 10, frame().width() - 16, 40});
    button->setTitleColor(gfx::Color::white());
    button->setTitleColor(gfx::Color::white(), ui::ControlStateHighlighted);
    button->titleLabel().setFont(gfx::Font::systemFont(18));
    button->setBackgroundColor(gfx::Color::fromRGB(255, 0, 0));
    button->addTarget(ui::ControlEventTouchDown, [this](ui::Control&) { onButtonPushDown(); });
    contentView()->addSubview(button);
    setBackgroundColor(gfx::Color::clear());
}

void KWPublicServiceProfileActionCell::setTitleText(const std::string& t, const gfx::Color& background) {
    button->setTitle(t);
    // Set for the highlighted state as well, so the caption stays the same while the button is
    // pressed.
    button->setTitle(t, ui::ControlStateHighlighted);
    button->setBackgroundColor(background);
    updateFrame();
}

void KWPublicServiceProfileActionCell::updateFrame() { setHeight(button->frame().height() + 10 + 8); }

void KWPublicServiceProfileActionCell::onButtonPushDown() {
    // An empty std::function throws when called, so a button without a handler must be caught
    // here.
    if (onClickEvent) onClickEvent();
}

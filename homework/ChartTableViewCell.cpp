/*
 * Lays out one row of the answer list from a ChartMessage and passes its taps and long presses on.
 * The constructor makes the views once; after that SetMVWith stores the message, sets what is
 * visible by its kind, and hands over to the time layout or the content layout. The content layout
 * may find a media file unusable; it then turns the bubble into a grey text and sets missing_,
 * which ItemContent reads to drop taps. GetHeight is static and works out the row height
 * separately, so its numbers, font and missing-file tests have to change together with those of
 * layoutContent.
 */
#include "homework/ChartTableViewCell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "frame/views/Common.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace homework {
namespace {

double chartScreenWidth() { return ui::Screen::main().bounds().size.width; }
// Turns design units into screen units: the design is 360 wide on a phone and 500 on a tablet. A
// phone screen 540 wide gives 540 / 360 = 1.5, so the 40-unit portrait is drawn 60 wide.
double scaleFor(bool pad) { return chartScreenWidth() / (pad ? 500 : 360); }
// The font for measuring, not for drawing: on a phone the bubble text is drawn at 15 and the
// duration at 14, on a tablet both at 16. GetHeight and layoutContent both measure with it, so a
// change here moves row and bubble alike.
const gfx::Font& textFont() {
    static const gfx::Font font = gfx::Font::systemFont(16);
    return font;
}

}  // namespace

std::shared_ptr<ChartTableViewCell> ChartTableViewCell::initWithStyle(frame::Session& session,
                                                                      ui::TableViewCellStyle style,
                                                                      const std::string& reuseIdentifier,
                                                                      std::weak_ptr<ChartTabelCellDelegate> delegate) {
    return std::make_shared<ChartTableViewCell>(session, style, reuseIdentifier, std::move(delegate), false);
}

std::shared_ptr<ChartTableViewCell> ChartTableViewCell::initForPadWithStyle(
    frame::Session& session, ui::TableViewCellStyle style, const std::string& reuseIdentifier,
    std::weak_ptr<ChartTabelCellDelegate> delegate) {
    return std::make_shared<ChartTableViewCell>(session, style, reuseIdentifier, std::move(delegate), true);
}

ChartTableViewCell::ChartTableViewCell(frame::Session& session, ui::TableViewCellStyle style,
                                       const std::string& reuseIdentifier,
                                       std::weak_ptr<ChartTabelCellDelegate> delegate, bool pad)
    : ui::TableViewCell(style, reuseIdentifier),
      session_(session),
      pad_(pad),
      scale_(scaleFor(pad)),
      delegate_(std::move(delegate)) {
    setBackgroundColor(gfx::Color::white(0.9333));

    ItemTime_ = std::make_shared<ui::Label>();
    ItemTime_->setFont(gfx::Font::systemFont(pad ? 18 : 16));
    ItemTime_->setTextColor(frame::palette::mutedGrey());
    ItemTime_->setTextAlignment(gfx::TextAlignment::Center);
    ItemTime_->setHidden(true);

    ItemPic_ = std::make_shared<ui::ImageView>();
    ItemPic_->setContentMode(ui::ContentMode::ScaleAspectFill);
    ItemPic_->setClipsToBounds(true);

    ItemName_ = std::make_shared<ui::Label>();
    ItemName_->setBackgroundColor(gfx::Color::clear());
    ItemName_->setTextColor(frame::palette::nameBlue());
    ItemName_->setFont(gfx::Font::systemFont(pad ? 20 : 16));

    AudioTime_ = std::make_shared<ui::Label>();
    AudioTime_->setTextColor(gfx::Color::black());
    AudioTime_->setFont(gfx::Font::systemFont(pad ? 16 : 14));
    AudioTime_->setHidden(true);

    ContentBtn_ = std::make_shared<ui::Button>();
    ContentBtn_->setBackgroundColor(gfx::Color::white());
    ContentBtn_->setCornerRadius(4);
    ContentBtn_->setClipsToBounds(true);
    ContentBtn_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { ItemContent(); });

    ContenBtnText_ = std::make_shared<ui::TextView>();
    ContenBtnText_->setBackgroundColor(gfx::Color::clear());
    ContenBtnText_->setText("");
    ContenBtnText_->setEditable(false);
    // Touches are off so that a tap on the words counts as a tap on the button that holds them.
    ContenBtnText_->setUserInteractionEnabled(false);
    ContenBtnText_->setFont(gfx::Font::systemFont(pad ? 16 : 15));
    ContenBtnText_->setTextColor(gfx::Color::black());
    ContenBtnText_->setHidden(true);

    ContenPic_ = std::make_shared<ui::ImageView>();
    ContenPic_->setHidden(true);

    for (const auto& v :
         std::initializer_list<std::shared_ptr<ui::View>>{ItemTime_, ItemPic_, ItemName_, AudioTime_, ContentBtn_})
        addSubview(v);
    // Text and picture sit inside the button, so their frames are in the bubble's coordinates;
    // AudioTime_ is a sibling of the button and is placed in the row's.
    ContentBtn_->addSubview(ContenBtnText_);
    ContentBtn_->addSubview(ContenPic_);

    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>(
        [this](ui::GestureRecognizer& recognizer) { longTap(recognizer); });
    longPress_->setMinimumPressDuration(1.0);
    addGestureRecognizer(longPress_);
}

namespace {

// What a media item whose file is not there, or cannot be read, says in its bubble.
const char* missingWord(int kind) {
    switch (kind) {
        case 2:
            return "图片不存在";
        case 3:
            return "语音不存在";
        default:
            return "视频不存在";
    }
}

// Opens a player just to learn whether the voice can be played: a file that exists but cannot be
// opened counts as missing too. GetHeight and layoutContent share this test, so they agree on
// which of the two bubbles is shown.
bool voiceMissing(const std::string& path) {
    return path.empty() || !base::exists(path) || !media::AudioPlayer::createWithContentsOfFile(path);
}

// Uses the same width limit (half the screen) and font as showText in layoutContent; with other
// values the row would no longer fit its bubble.
double textHeight(const std::string& text) {
    return frame::Common::getSizeFor(text, float(chartScreenWidth() * 0.5), textFont()).height;
}

}  // namespace

// For an item the height is 30 units for the name, the content, and 30 for gaps and padding. On a
// phone 360 wide a text 20 high gives 30 + 20 + 30 = 80; layoutContent puts that bubble at y = 40
// with height 30, which leaves 10 below it. The device is asked from the screen here, while a cell
// goes by its pad flag, so the cell must be made with the initialiser that matches the device.
float ChartTableViewCell::GetHeight(const frame::Helper& parent, const ChartMessage& message) {
    const double s = scaleFor(ui::Screen::main().isPad());
    if (message.showTime) return float(30 * s);
    double c = 0;
    switch (message.contentType) {
        case 1:
            c = textHeight(message.content);
            break;
        case 2:
            c = HomeworkCommon::GetSizeforPic(parent, message).height;
            // No usable size means the bubble will hold the missing text instead, so the row is
            // measured for that text.
            if (c <= 0) c = textHeight(missingWord(2));
            break;
        case 3:
            c = voiceMissing(HomeworkCommon::answerFilePath(parent, message)) ? textHeight(missingWord(3)) : 30 * s;
            break;
        case 4:
            c = HomeworkCommon::GetSizeVideoPic(parent, message).height;
            if (c <= 0) c = textHeight(missingWord(4));
            break;
        default:
            break;
    }
    return float(30 * s + c + 30);
}

// The format rounds to whole seconds: 3.6 gives " 4'". A path that is empty or cannot be opened
// leaves the 0 in place and gives " 0'".
std::string ChartTableViewCell::durationText(const std::string& path) {
    double seconds = 0;
    if (!path.empty()) {
        if (auto player = media::AudioPlayer::createWithContentsOfFile(path)) seconds = (*player)->duration();
    }
    char text[32];
    std::snprintf(text, sizeof text, " %.f'", seconds);
    return text;
}

void ChartTableViewCell::SetMVWith(const ChartMessage& message, long tag) {
    // A cell laid out for another item stops the voice animation of the one it showed.
    if (message.content != message_.content || message.resourceIndex != message_.resourceIndex ||
        message.messageType != message_.messageType || message.showTime != message_.showTime)
        stopAudioPlayAnimation();
    // Stored after the comparison above, which needs the old message, and before the layouts,
    // which read the new one from message_.
    message_ = message;
    const bool time = message.showTime;
    const int kind = message.contentType;
    ItemTime_->setHidden(!time);
    ItemPic_->setHidden(time);
    ItemName_->setHidden(time);
    ContentBtn_->setHidden(time);
    // Visibility goes by kind alone at this point; layoutContent corrects it if the media file
    // turns out to be missing.
    ContenBtnText_->setHidden(time || kind != 1);
    ContenPic_->setHidden(time || !(kind == 2 || kind == 3 || kind == 4));
    AudioTime_->setHidden(time || kind != 3);
    // Undoes the grey that a missing file may have left from the item shown before.
    ContenBtnText_->setTextColor(gfx::Color::black());
    // Cleared before the layout, which may set it again. Left true from an earlier item, it would
    // make ItemContent ignore taps on a good one.
    missing_ = false;
    if (time) {
        layoutTimeRow();
        return;
    }
    layoutContent(tag);
}

void ChartTableViewCell::layoutTimeRow() {
    ItemTime_->setFrame({0, 5, chartScreenWidth(), 30 * scale_});
    // The same number both picks the format and is formatted, so the two cannot disagree about the
    // year.
    const double commit = double(intOf(message_.CommitTime));
    ItemTime_->setText(base::DateFormat::format(commit, HomeworkCommon::yearAwareFormat(commit)));
}

// Places portrait, name and bubble for an item, mirrored by side: with any messageType but 0
// everything is measured from the right edge, with 0 from the left. Coordinates are the row's,
// except for what lies inside the bubble.
void ChartTableViewCell::layoutContent(long tag) {
    const double W = chartScreenWidth(), s = scale_, P = 40 * s, N = (pad_ ? 20 : 30) * s;
    const bool own = message_.messageType != 0;
    ItemPic_->setFrame(own ? gfx::Rect{W - P - 10, 5, P, P} : gfx::Rect{10, 5, P, P});
    // The name stands whole: its label widens from 60 units to the name's width, as far
    // as the row allows beside the portrait (a teacher's four characters need more).
    ItemName_->setText(message_.name);
    // On a phone 360 wide the limits are 60 and 360 - 40 - 25 = 295. A name measured at 72.4
    // becomes 73 wide; on the right side it starts at 360 - 40 - 73 - 15 = 232 and ends at 305, 5
    // short of the portrait.
    const double nameWidth = std::clamp(std::ceil(ItemName_->sizeThatFits({0, N}).width), 60 * s, W - P - 25);
    ItemName_->setFrame(own ? gfx::Rect{W - P - nameWidth - 15, 0, nameWidth, N} : gfx::Rect{P + 15, 0, nameWidth, N});
    ItemName_->setTextAlignment(own ? gfx::TextAlignment::Right : gfx::TextAlignment::Left);
    // Through the remote image in both cases, so a portrait still loading for the item
    // shown before never lands on this one.
    ui::RemoteImage::setImage(
        ItemPic_, message_.icon,
        message_.icon.empty() ? frame::Common::GetPicWithName("Btn_Person.png", float(P), 0) : nullptr);
    // ItemContent hands this tag back to the delegate, so it has to be renewed with each item laid
    // out.
    ContentBtn_->setTag(int(tag));

    const int kind = message_.contentType;
    const double g = (pad_ && kind != 4) ? 5 : 10;
    const double y = N + g;
    gfx::Rect bubble{P + 15, y, 10, 10};
    // Sets the bubble's frame and keeps it in `bubble` for the steps that follow, so it has to run
    // before they read it. ownX counts only on the right side, where the left edge depends on the
    // content's width; on the left side the bubble starts 15 after the portrait's width.
    auto place = [&](double width, double height, double ownX) {
        bubble = {own ? ownX : P + 15, y, width, height};
        ContentBtn_->setFrame(bubble);
    };
    // Text wraps at half the screen. With W = 360, P = 40 and a text 100 wide, a right-hand bubble
    // is 105 wide, starts at 360 - 40 - 100 - 25 = 195 and ends at 300. The final sizeToFit
    // changes the text view only; the bubble keeps its measured size.
    auto showText = [&](const std::string& text) {
        const gfx::Size t = frame::Common::getSizeFor(text, float(W * 0.5), textFont());
        place(t.width + 5, t.height + 10, W - P - t.width - 25);
        ContenBtnText_->setFrame({0, 0, bubble.size.width, bubble.size.height});
        ContenBtnText_->setText(text);
        ContenBtnText_->sizeToFit();
    };
    // A media file that is not there (an answer package without it) is said so in
    // grey, never drawn as an empty speck or a voice of no length.
    auto showMissing = [&] {
        missing_ = true;
        ContenPic_->setImage(nullptr);
        // Reverses what SetMVWith chose for a media kind: the picture and duration go, the text
        // view comes up in their place.
        ContenPic_->setHidden(true);
        AudioTime_->setHidden(true);
        ContenBtnText_->setHidden(false);
        ContenBtnText_->setTextColor(frame::palette::mutedGrey());
        showText(missingWord(kind));
    };
    switch (kind) {
        case 1:
            showText(message_.content);
            break;
        case 2: {
            const std::string path = HomeworkCommon::picturePath(session_->parent(), message_);
            auto image = path.empty() ? nullptr : gfx::Image::fromFile(path);
            const gfx::Size p = frame::Common::GetPicthumbnaiSize(image);
            // A height of zero or less stands for a picture that cannot be shown; GetHeight
            // applies the same test to its own size.
            if (p.height <= 0) {
                showMissing();
                break;
            }
            place(p.width + 10, p.height + 10, W - P - p.width - 25);
            ContenPic_->setFrame({5, 5, p.width, p.height});
            ContenPic_->setImage(image);
            break;
        }
        case 3: {
            const std::string path = HomeworkCommon::answerFilePath(session_->parent(), message_);
            if (voiceMissing(path)) {
                showMissing();
                break;
            }
            auto icon =
                frame::Common::GetPicWithName(own ? "voice_me_press.png" : "voice_other_normal.png", 0, float(20 * s));
            // Without an icon the size is zero, so the bubble shrinks to 20 by 10 and the duration
            // is still placed beside it.
            const gfx::Size i = icon ? icon->size() : gfx::Size{};
            place(i.width + 20, i.height + 10, W - P - i.width - 35);
            ContenPic_->setFrame({10, 5, i.width, i.height});
            ContenPic_->setImage(icon);
            const std::string duration = durationText(path);
            AudioTime_->setText(duration);
            const double dw = frame::Common::getSizeFor(duration, float(100 * s), textFont()).width;
            // The duration stands outside the bubble on the side away from the portrait, 5 units
            // off, hence the offsets from the bubble's own frame.
            AudioTime_->setFrame(own ? gfx::Rect{bubble.origin.x - dw - 5, bubble.origin.y + 5, dw, i.height}
                                     : gfx::Rect{bubble.maxX() + 5, bubble.origin.y + 5, dw, i.height});
            break;
        }
        case 4: {
            const std::string path = HomeworkCommon::answerFilePath(session_->parent(), message_);
            std::shared_ptr<gfx::Image> thumbnail;
            // The file is checked first, so that no playable copy is asked for when there is
            // nothing to copy.
            if (!path.empty() && base::exists(path))
                thumbnail = frame::Common::getThumbImageFromPath(HomeworkCommon::ensurePlayableCopy(path));
            const gfx::Size v = frame::Common::GetPicthumbnaiSize(thumbnail);
            if (v.height <= 0) {
                showMissing();
                break;
            }
            place(v.width + 10, v.height + 10, W - P - v.width - 25);
            ContenPic_->setFrame({5, 5, v.width, v.height});
            ContenPic_->setImage(thumbnail);
            break;
        }
        // A kind outside 1 to 4 gets a bare bubble of 10 by 10; SetMVWith has already hidden both
        // text and picture.
        default:
            place(10, 10, W - P - 25);
            break;
    }
}

// Cycles three images once a second, drawn for the side given by the argument, not by message_.
// The repeat count is so large that the animation in effect runs until stopAudioPlayAnimation,
// which SetMVWith also calls when another item takes the cell.
void ChartTableViewCell::startAudioPlayAnimation(int messageType) {
    const char* own[] = {"voice_1_1.png", "voice_1_2.png", "voice_1_3.png"};
    const char* other[] = {"voice_other1.png", "voice_other2.png", "voice_other3.png"};
    std::vector<std::shared_ptr<gfx::Image>> images;
    for (const char* name : messageType != 0 ? own : other) images.push_back(gfx::Image::named(name));
    ContenPic_->setAnimationImages(std::move(images));
    ContenPic_->setAnimationDuration(1.0);
    ContenPic_->setAnimationRepeatCount(INT64_MAX);
    ContenPic_->startAnimating();
}

void ChartTableViewCell::stopAudioPlayAnimation() { ContenPic_->stopAnimating(); }

void ChartTableViewCell::setATime(const std::string& text) { AudioTime_->setText(text); }

void ChartTableViewCell::ItemContent() {
    if (missing_) return;  // nothing to show or play
    // If the delegate is already gone the tap does nothing.
    if (auto d = delegate_.lock()) d->ItemContentCheck(*this, ContentBtn_->tag());
}

void ChartTableViewCell::longTap(ui::GestureRecognizer& recognizer) {
    // A long press passes through several states; letting only Began through makes one press one
    // call.
    if (recognizer.state() != ui::GestureRecognizer::State::Began) return;
    if (auto d = delegate_.lock()) d->LongPress(*this);
}

}  // namespace homework

/*
 * Fills a chat-like row from a ChartCellFrame and turns gestures on its bubble into delegate calls
 * and a delete menu. setCellFrame does the work common to all kinds, reading the answer file once,
 * then branches on contentType to fill the bubble as text, picture, voice or video. The bubble
 * must receive its message before its frame or background is set, because both depend on the
 * sender's type. A long press remembers the pressed bubble in currentChartView_, and the menu's
 * show and hide notifications use it to swap the background and back.
 */
#include "homework/ChartCell.h"

#include <cmath>
#include <cstdio>

#include "frame/views/Common.h"
#include "homework/AsmMode.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/MenuController.h"

namespace homework {

namespace {
const gfx::Color kChartGray{0.56, 0.56, 0.58};
const char* const kDeleteAction = "deleteCell:";
}  // namespace

// The bubble needs a shared pointer to the finished cell as its delegate, which a constructor
// cannot give, so the link is made here. A cell built with the constructor alone would get no taps
// or long presses from its bubble.
std::shared_ptr<ChartCell> ChartCell::create(frame::Session& session, const std::string& reuseIdentifier) {
    auto cell = std::make_shared<ChartCell>(session, reuseIdentifier);
    cell->chartView_->setDelegate(std::static_pointer_cast<ChartContentViewDelegate>(cell));
    return cell;
}

ChartCell::ChartCell(frame::Session& session, const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier), session_(session) {
    time_ = std::make_shared<ui::Label>();
    time_->setTextAlignment(gfx::TextAlignment::Center);
    time_->setTextColor(kChartGray);
    time_->setFont(gfx::Font::systemFont(12));
    icon_ = std::make_shared<ui::ImageView>();
    icon_->setContentMode(ui::ContentMode::ScaleAspectFill);
    icon_->setClipsToBounds(true);
    name_ = std::make_shared<ui::Label>();
    name_->setTextColor(kChartGray);
    name_->setTextAlignment(gfx::TextAlignment::Left);
    name_->setFont(gfx::Font::systemFont(14));
    // The empty rectangle is a placeholder; setCellFrame gives the bubble its real frame for each
    // item.
    chartView_ = ChartContentView::create({});
    contentView()->addSubview(time_);
    contentView()->addSubview(icon_);
    contentView()->addSubview(name_);
    contentView()->addSubview(chartView_);
    setBackgroundColor(gfx::Color::clear());
}

// A long press registers the cell in the shared notification center under its own address, so that
// entry has to go before the address can belong to another object.
ChartCell::~ChartCell() { base::NotificationCenter::shared().removeObserver(this); }

// The frame must not be null and must already hold its message, since the rectangles are read
// straight from it. It is shared with the owner, so when a picture changes its layout here, the
// owner sees the new rectangles and height too.
void ChartCell::setCellFrame(std::shared_ptr<ChartCellFrame> frame) {
    cellFrame_ = std::move(frame);
    ChartCellFrame& f = *cellFrame_;
    const ChartMessage& m = f.chartMessage();
    // An empty or non-numeric time gives 0 from atof, so the label then shows the start of the
    // epoch. When the frame has showTime off, its time rectangle is empty and the text takes no
    // room.
    const double moment = std::atof(m.time.c_str());
    time_->setText(base::DateFormat::format(moment, HomeworkCommon::yearAwareFormat(moment)));
    time_->setFrame(f.timeRect());
    icon_->setFrame(f.iconRect());
    icon_->setImage(gfx::Image::named(m.icon));
    name_->setFrame(f.nameRect());
    name_->setText(m.name);

    // This copy has to come first: the background choice on the next line and the text margin in
    // the bubble's setFrame both read messageType from it.
    chartView_->chartMessage = m;
    setBackGroundImageViewImage(*chartView_, "chatfrom_bg_normal.png", "chatto_bg_normal.9");
    // Set for media items too, although their label is hidden: the bubble passes this label's text
    // along with every tap and long press, so that is how the owner learns the content of a voice
    // or picture.
    chartView_->contentLabel->setText(m.content);

    // Every kind reads its file once, as a voice; only voice items show the duration,
    // and a picture is made from the same bytes.
    auto& duration = *chartView_->audioDurationTimeLabel;
    // The label sits beside the voice bubble, not in it. For an own item it spans x -35 to -5,
    // left of the bubble; otherwise it starts at 90 in a bubble 100 wide and runs past the right
    // edge.
    duration.setFrame(m.messageType == 1 ? gfx::Rect{-35, 5, 30, 30} : gfx::Rect{90, 5, 30, 30});
    const std::string path = HomeworkCommon::answerFilePath(session_->parent(), m);
    const auto bytes = path.empty() ? base::Result<std::string>(base::fail("no answer file")) : base::readFile(path);
    double seconds = 0;
    if (bytes) {
        // Bytes that are not playable sound leave the duration at 0, which is the normal case for
        // pictures; their label is hidden later.
        if (auto player = media::AudioPlayer::createWithData(*bytes)) seconds = (*player)->duration();
    }
    char text[32];
    // The format rounds to whole seconds, so 12.4 is shown as 12'.
    std::snprintf(text, sizeof text, "%.f'", seconds);
    duration.setText(text);
    // A reused cell may still be running the playing animation of its previous voice item.
    chartView_->mediaImageView->stopAnimating();

    switch (m.contentType) {
        case 1:
            chartView_->setHidden(false);
            chartView_->setFrame(f.chartViewRect());
            chartView_->mediaImageView->setImage(nullptr);
            chartView_->contentLabel->setHidden(false);
            duration.setHidden(true);
            break;
        case 2:
            chartView_->setHidden(false);
            ShowPicWithMessage(m, f, bytes);
            break;
        case 3:
            chartView_->setHidden(false);
            ShowAudioWithMessage(m, f, bytes.ok());
            break;
        case 4:
            chartView_->setHidden(false);
            ShowVideoWithMessage(m, f);
            break;
        // An unknown kind hides only the bubble; time, picture and name were already filled above.
        default:
            chartView_->setHidden(true);
            break;
    }
}

// Takes the bytes already read by setCellFrame. A failed read or undecodable data gives a null
// image, which still goes through the layout step below.
void ChartCell::ShowPicWithMessage(const ChartMessage& m, ChartCellFrame& f, const base::Result<std::string>& bytes) {
    chartView_->contentLabel->setHidden(true);
    chartView_->audioDurationTimeLabel->setHidden(true);
    chartView_->mediaImageView->setImage(nullptr);
    auto image = bytes ? gfx::Image::fromData(*bytes) : nullptr;
    chartView_->mediaImageView->setImage(image);
    // Must run before the two rectangles are read: until now they describe the 100 by 100
    // placeholder used when the item was set.
    f.changeRectwith(image, m.messageType);
    chartView_->setFrame(f.chartViewRect());
    chartView_->mediaImageView->setFrame(f.mediaViewRect());
}

// Sizes the bubble first, because that also sizes contentLabel, from which the icon is measured. A
// voice bubble is 40 high, so the icon is 16 by 16 and centred on the label. Without data a
// spinner takes the icon's place.
void ChartCell::ShowAudioWithMessage(const ChartMessage& m, ChartCellFrame& f, bool haveData) {
    chartView_->setFrame(f.chartViewRect());
    const gfx::Rect label = chartView_->contentLabel->frame();
    const double h = label.size.height;
    auto& media = *chartView_->mediaImageView;
    media.setFrame({0, 0.2 * h, 0.4 * h, 0.4 * h});
    media.setCenter(label.center());
    chartView_->indicatorView->setFrame(media.frame());
    chartView_->contentLabel->setHidden(true);
    chartView_->audioDurationTimeLabel->setHidden(false);
    media.setImage(gfx::Image::named(m.messageType != 0 ? "voice_me_press.png" : "voice_other_normal.png"));
    media.setHidden(!haveData);
    if (haveData) {
        chartView_->indicatorView->stopAnimating();
    } else {
        chartView_->indicatorView->startAnimating();
    }
}

// Shows a spinner while the video file is absent. Otherwise the thumbnail comes from a copy under
// a playable name, which is made the first time and reused afterwards.
void ChartCell::ShowVideoWithMessage(const ChartMessage& m, ChartCellFrame& f) {
    chartView_->setFrame(f.chartViewRect());
    auto& media = *chartView_->mediaImageView;
    media.setFrame(f.mediaViewRect());
    chartView_->indicatorView->setFrame(media.frame());
    chartView_->contentLabel->setHidden(true);
    chartView_->audioDurationTimeLabel->setHidden(true);
    const std::string video = HomeworkCommon::answerFilePath(session_->parent(), m);
    if (video.empty() || !base::exists(video)) {
        media.setHidden(true);
        chartView_->indicatorView->startAnimating();
        return;
    }
    media.setHidden(false);
    chartView_->indicatorView->stopAnimating();
    const std::string copy = HomeworkCommon::playableCopy(video);
    if (base::exists(copy)) {
        media.setImage(getThumbImageFromPath(copy));
        return;
    }
    // The copy may take a while, so it runs as session work and the thumbnail is set in the
    // follow-up step. The weak pointer lets the bubble go away in the meantime.
    std::weak_ptr<ChartContentView> bubble = chartView_;
    session_->dispatch([bubble, video, copy] {
        (void)base::copyFile(video, copy);  // a failed copy shows no thumbnail
        return frame::Session::Outcome{.then = [bubble, copy] {
            if (auto b = bubble.lock()) b->mediaImageView->setImage(getThumbImageFromPath(copy));
        }};
    });
}

// Type 0 takes the left image and type 1 the right; any other type clears the background.
void ChartCell::setBackGroundImageViewImage(ChartContentView& bubble, const std::string& left,
                                            const std::string& right) {
    const int type = bubble.chartMessage.messageType;
    std::shared_ptr<gfx::Image> image;
    if (type == 0) image = gfx::Image::named(left);
    if (type == 1) image = gfx::Image::named(right);
    if (image) {
        const gfx::Size s = image->size();
        // The insets leave one unit in each direction to stretch, so corners and tail keep their
        // shape. An image 41 by 41 gets left 20, right 20, top 28 and bottom 12.
        const double leftCap = std::trunc(s.width * 0.5), topCap = std::trunc(s.height * 0.7);
        image = image->stretchable({topCap, leftCap, s.height - topCap - 1, s.width - leftCap - 1});
    }
    bubble.backImageView->setImage(image);
}

std::shared_ptr<gfx::Image> ChartCell::getThumbImageFromPath(const std::string& path) {
    return frame::Common::getThumbImageFromPath(path);
}

// Type 0 cycles voice_other1 to voice_other3, any other type voice_1_1 to voice_1_3. One cycle
// takes a second, and the huge repeat count keeps it going until stopAudioPlayAnimation or the
// next setCellFrame.
void ChartCell::startAudioPlayAnimation(int type) {
    std::vector<std::shared_ptr<gfx::Image>> frames;
    for (int i = 1; i <= 3; ++i)
        frames.push_back(gfx::Image::named(type == 0 ? "voice_other" + std::to_string(i) + ".png"
                                                     : "voice_1_" + std::to_string(i) + ".png"));
    auto& media = *chartView_->mediaImageView;
    media.setAnimationImages(std::move(frames));
    media.setAnimationDuration(1.0);
    media.setAnimationRepeatCount(9223372036854775807LL);
    media.startAnimating();
}

void ChartCell::stopAudioPlayAnimation() { chartView_->mediaImageView->stopAnimating(); }

// The flash happens whether or not a delegate is listening. The animation blocks hold the bubble
// strongly, so it lives until its alpha is back at 1.
void ChartCell::chartContentViewTapPress(ChartContentView& view, const std::string& content) {
    auto bubble = std::static_pointer_cast<ui::View>(view.shared_from_this());
    ui::animate(
        0.1, [bubble] { bubble->setAlpha(0.1); }, [bubble](bool) { bubble->setAlpha(1.0); });
    auto d = delegate_.lock();
    if (d && d->respondsToTapContent()) d->chartCellTapContent(*this, content);
}

void ChartCell::chartContentViewLongPress(ChartContentView& view, const std::string& content) {
    becomeFirstResponder();
    auto& menu = ui::MenuController::shared();
    std::weak_ptr<ChartCell> weak = std::static_pointer_cast<ChartCell>(shared_from_this());
    menu.setMenuItems({{"删除", kDeleteAction, [weak] {
                            if (auto self = weak.lock()) self->deleteCell();
                        }}});
    gfx::Rect target = bounds();
    target.origin.y += 15;
    menu.setTargetRect(target, this);
    auto& center = base::NotificationCenter::shared();
    // Removing first keeps one pair of observers per cell; otherwise each long press would add
    // another pair.
    center.removeObserver(this);
    center.addObserver(this, ui::kMenuControllerWillShowMenuNotification, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->menuShow();
    });
    center.addObserver(this, ui::kMenuControllerWillHideMenuNotification, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->menuHide();
    });
    contentStr_ = content;
    // Has to be set before the menu is made visible, because menuShow does nothing without it.
    currentChartView_ = std::static_pointer_cast<ChartContentView>(view.shared_from_this());
    menu.setMenuVisible(true, true);
}

// The observers stay registered after the menu closes and accept any sender, so this can run for
// another cell's menu. The null check then leaves this bubble unfocused.
void ChartCell::menuShow() {
    if (currentChartView_)
        setBackGroundImageViewImage(*currentChartView_, "chatfrom_bg_focused.png", "chatto_bg_focused.9");
}

// Undoes what the long press set up: normal background, no remembered bubble, first responder
// given up. deleteCell does not depend on any of these, so it works before or after the menu
// hides.
void ChartCell::menuHide() {
    if (currentChartView_)
        setBackGroundImageViewImage(*currentChartView_, "chatfrom_bg_normal.png", "chatto_bg_normal.9");
    currentChartView_.reset();
    resignFirstResponder();
}

bool ChartCell::canPerformAction(const std::string& action, const void* sender) const {
    if (action == kDeleteAction) return true;
    return ui::TableViewCell::canPerformAction(action, sender);
}

// Only reports the choice; taking the item out of the list is left to the delegate.
void ChartCell::deleteCell() {
    if (auto d = delegate_.lock()) d->deleteItme(cellFrame_);
}

}  // namespace homework

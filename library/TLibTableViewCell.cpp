/*
 * Lays out and fills one row of a resource list: number, title, category line, favourite star, and
 * a download button that shares its place with a progress ring. The constructor places everything
 * by fractions of the given frame, then fitTexts corrects rows too low for their fonts.
 * SetShowWithMode binds a record to the cell, and the other setters switch the right-hand side
 * between button, ring and disclosure arrow. Taps go to a weakly held delegate with the tag from
 * the last binding, so a reused cell must be bound again before it is shown.
 */
#include "library/TLibTableViewCell.h"

#include <algorithm>

#include "library/LocalCopy.h"
#include "platform/base/Json.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace library {
namespace {

const gfx::Color kCellRose = frame::palette::rose();
const gfx::Color kCellGrey{0.5, 0.5, 0.5};

// Picks the font size by device, the first for phones and the second for pads. The clear
// background lets the row show through.
std::shared_ptr<ui::Label> label(const gfx::Rect& frame, double phone, double pad, const gfx::Color& color,
                                 gfx::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(gfx::Color::clear());
    l->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? pad : phone));
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

}  // namespace

// Sizes are worked out once from the frame passed in and are not computed again if the cell is
// resized later.
TLibTableViewCell::TLibTableViewCell(frame::Session& session, ui::TableViewCellStyle style,
                                     const std::string& reuseIdentifier, const gfx::Rect& frame,
                                     std::weak_ptr<TLibDownloadDelegate> delegate)
    : ui::TableViewCell(style, reuseIdentifier), session_(session), delegate_(std::move(delegate)) {
    setFrame(frame);
    const double W = frame.size.width, H = frame.size.height;

    num_ = label({0.015 * W, 0, 0.094 * W, 0.094 * W}, 24, 28, kCellRose, gfx::TextAlignment::Center);
    // Keeps the horizontal place just laid out and moves only the vertical centre to the middle of
    // the row; the star does the same.
    num_->setCenter({num_->frame().midX(), H / 2});
    addSubview(num_);
    title_ = label({0.125 * W, 0.15 * H, 0.59 * W, 0.38 * H}, 18, 24, gfx::Color::black(), gfx::TextAlignment::Left);
    addSubview(title_);
    cateName_ =
        label({0.125 * W, title_->frame().maxY(), 0.29 * W, 0.3 * H}, 12, 20, kCellGrey, gfx::TextAlignment::Left);
    addSubview(cateName_);
    openTimes_ = label({cateName_->frame().maxX(), title_->frame().maxY(), 0.3 * W, 0.3 * H}, 12, 20, kCellGrey,
                       gfx::TextAlignment::Left);
    addSubview(openTimes_);

    favor_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0.71 * W, 0, 0.46 * H, 0.46 * H});
    favor_->setCenter({favor_->frame().midX(), H / 2});
    favor_->setImage(gfx::Image::named("Btn_favor.png"), ui::ControlStateNormal);
    favor_->setImage(gfx::Image::named("Btn_favorSelected.png"), ui::ControlStateSelected);
    favor_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) {
        // The star flips before the delegate is told, so CollectionLib receives the new state, not
        // the one before the tap. If the delegate is gone, the star still flips but nothing is
        // reported.
        favor_->setSelected(!favor_->isSelected());
        if (auto d = delegate_.lock()) d->CollectionLib(favor_->tag(), favor_->isSelected());
    });
    addSubview(favor_);

    download_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0.85 * W, 0.27 * H, 0.54 * H, 0.46 * H});
    download_->setImage(gfx::Image::named("Btndownload.png"), ui::ControlStateNormal);
    download_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) {
        if (auto d = delegate_.lock()) d->DownLoadLib(download_->tag());
    });
    addSubview(download_);

    const gfx::Rect button = download_->frame();
    // 11 points (13 on a pad): at 8 the size is a smudge a parent cannot read.
    size_ = label({button.origin.x, button.maxY(), button.size.width, 0.15 * H}, 11, 13, kCellGrey,
                  gfx::TextAlignment::Center);
    addSubview(size_);
    // Needs the labels, the star and the download button in place, since it measures all of them.
    fitTexts(W, H);

    // Takes exactly the download button's rectangle, so that showing one and hiding the other
    // looks like a swap in place.
    indicator_ = std::make_shared<ui::CircularProgressView>(
        button, ui::CircularProgressType::Closed, gfx::Color{0.93, 0.93, 0.98}, gfx::Color{0.24, 0.75, 0.76}, 0.5);
    indicator_->setBackgroundColor(gfx::Color::clear());
    indicator_->setHidden(true);
    contentView()->addSubview(indicator_);
    indicator_->loadIndicator();
}

void TLibTableViewCell::fitTexts(double W, double H) {
    // Rows shorter than their fonts need (the 44-point lists): the title and the
    // category line stand whole one under the other, centred in the row.
    const double titleLine = title_->font().lineHeight(), cateLine = cateName_->font().lineHeight();
    // If either line is too low, both are moved, as they must stay stacked. In a 44-point row the
    // title has 16.7 points; with line heights of 22 and 15 the top becomes (44 - 37) / 2 = 3.5,
    // and the category line starts at 25.5. When both fonts need more than the row, top stops at
    // 0.
    if (title_->frame().size.height < titleLine || cateName_->frame().size.height < cateLine) {
        const double top = std::max(0.0, (H - titleLine - cateLine) / 2);
        title_->setFrame({title_->frame().origin.x, top, title_->frame().size.width, titleLine});
        // The play count shares the category's font sizes and line, so one line height serves
        // both.
        for (const auto& line : {cateName_, openTimes_})
            line->setFrame({line->frame().origin.x, top + titleLine, line->frame().size.width, cateLine});
    }
    // The size is centred under the download button over the free width beside it,
    // a whole line high, inside the row.
    const gfx::Rect button = download_->frame();
    const double centre = button.midX();
    // Twice the smaller gap keeps the label centred without reaching the star or the row's edge.
    // For a 320 by 44 row the centre is 283.9, the gaps are 36.4 to the star and 36.1 to the edge,
    // so the width is 72.2.
    const double width = std::max(button.size.width, 2 * std::min(centre - favor_->frame().maxX(), W - centre));
    const double height = std::max(size_->frame().size.height, size_->font().lineHeight());
    // Starts at the button's lower edge unless the line would then leave the row. In a 44-point
    // row that edge is 32.1, and a 14-point line is pulled up to 30.
    size_->setFrame({centre - width / 2, std::min(button.maxY(), H - height), width, height});
}

// Binds the cell to a record and also writes to it: isDown is refreshed from whether a local copy
// exists. The tag goes on both buttons and is what the delegate later gets back.
void TLibTableViewCell::SetShowWithMode(TCateLibMode& record, const std::string& position, long tag) {
    shownLibId_ = record.libId.value_or("");
    favor_->setTag(static_cast<int>(tag));
    download_->setTag(static_cast<int>(tag));
    // The position arrives as text counted from 0, so "0" is shown as 1.
    num_->setText(std::to_string(base::leadingInteger(position) + 1));
    favor_->setSelected(base::leadingInteger(record.isFavoured.value_or("")) == 1);
    title_->setText(record.libName.value_or(""));
    cateName_->setText(record.cate3Name.value_or(""));
    size_->setText(record.fileSize.value_or(""));
    openTimes_->setText("播放:" + record.openTimes.value_or(""));
    record.isDown = LocalCopy::exists(session_->parent(), record);
    // Nothing of a download the cell showed for its last row stays.
    indicator_->setHidden(true);
    indicator_->updateWithTotalBytes(0, 0);
    showLocalState(record.isDown);
}

// For a row whose download may have started or ended since it was bound. A running download wins,
// and then the local copy is not looked up.
void TLibTableViewCell::SetCellDownStatus(TCateLibMode& record) {
    if (record.isDowning) {
        SetCellDown(true);
        return;
    }
    record.isDown = LocalCopy::exists(session_->parent(), record);
    showLocalState(record.isDown);
    // showLocalState hides the ring only for a downloaded row, so a row that is not downloaded
    // needs it hidden here.
    indicator_->setHidden(true);
}

void TLibTableViewCell::showLocalState(bool downloaded) {
    if (downloaded) {
        download_->setHidden(true);
        indicator_->setHidden(true);
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        download_->setHidden(false);
        setAccessoryType(ui::TableViewCellAccessoryType::None);
    }
}

// Swaps button and ring only. Passing false brings the button back without looking for a local
// copy; SetCellDownStatus does that.
void TLibTableViewCell::SetCellDown(bool downloading) {
    download_->setHidden(downloading);
    indicator_->setHidden(!downloading);
    if (downloading) setAccessoryType(ui::TableViewCellAccessoryType::None);
}

void TLibTableViewCell::SetDownExpecteToRead(float expected, float read) {
    indicator_->updateWithTotalBytes(expected, read);
}

// Read from what is visible, with no state stored apart. The ring must be tested first: the
// download button is hidden during a download as well as after it.
TLibTableViewCell::State TLibTableViewCell::state() const {
    if (!indicator_->isHidden()) return State::Downloading;
    if (download_->isHidden()) return State::Downloaded;
    return State::NotDownloaded;
}

}  // namespace library

/*
 * Gives the list row its own deadline label, fills the row from an AsmMode and decides what stands
 * at its right edge. setCellWithAsm binds texts and pictures but hides or shows neither button nor
 * ring, so SetCellDownStatus has to follow it for each row. A tap travels back through the
 * button's tag to the delegate.
 */
#include "homework/AsmListTableViewCell.h"

#include "frame/StringHelper.h"
#include "platform/base/Files.h"

namespace homework {

AsmListTableViewCell::AsmListTableViewCell(frame::Session& session, ui::TableViewCellStyle style,
                                           const std::string& reuseIdentifier, const gfx::Rect& frame,
                                           std::weak_ptr<AsmListTableDelegate> delegate)
    : AsmRowCell(session, style, reuseIdentifier, frame), delegate_(std::move(delegate)) {
    const double middle = frame.size.height / 2;
    buildIconAndName(middle);
    const gfx::Rect name = nameLabel_->frame();
    // Starts at the bottom edge of the name, so buildIconAndName must have run first; bind later
    // writes to this label without a null check.
    endTimeLabel_ = label({name.origin.x, name.maxY(), name.size.width, 11 * s_}, gfx::Font::systemFont(13),
                          gfx::Color{0.57, 0.77, 0.0}, gfx::TextAlignment::Left);
    endTimeLabel_->setText("截止");
    addSubview(endTimeLabel_);
    buildRest(middle, gfx::Color::red());
    downloadBtn_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BtnClick(); });
}

void AsmListTableViewCell::setCellWithAsm(AsmMode& record, long tag) {
    // intOf turns an absent or non-numeric time into 0, which bind takes as no time at all.
    bind({.type = record.type(),
          .name = record.assignmentName.value_or(""),
          .finish = double(intOf(record.finishTime)),
          .created = double(intOf(record.createTime)),
          .statusId = record.statusId.value_or(""),
          .score = record.score(),
          .zipSize = record.assignmentZipSize.value_or(""),
          .assignmentId = record.assignmentId.value_or("")},
         "yyyy-MM-dd HH:mm");
    // A reused cell would otherwise keep the ring of the previous row's download.
    downloadIndicator_->updateWithTotalBytes(0, 0);
    downloadBtn_->setTag(int(tag));
}

void AsmListTableViewCell::showButton() {
    downloadBtn_->setHidden(false);
    showDownloadImages();
    downloadIndicator_->setHidden(true);
    setAccessoryType(ui::TableViewCellAccessoryType::None);
}

void AsmListTableViewCell::SetCellDownStatus(AsmMode& record) {
    // A running download wins: the return comes before the file check, so isDown keeps its old
    // value meanwhile.
    if (record.isDowning) {
        downloadIndicator_->setHidden(false);
        downloadBtn_->setHidden(true);
        setAccessoryType(ui::TableViewCellAccessoryType::None);
        return;
    }
    // The file on disk decides, and the result is written back into the caller's record.
    record.isDown =
        base::exists(frame::StringHelper::gettaskIniPath(session_->parent(), record.assignmentId.value_or("")));
    if (record.isDown) {
        downloadBtn_->setHidden(true);
        downloadIndicator_->setHidden(true);
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        showButton();
    }
}

void AsmListTableViewCell::SetDownExpecteToRead(float expected, float received) {
    downloadIndicator_->updateWithTotalBytes(expected, received);
}

void AsmListTableViewCell::BtnClick() {
    flashDownloadButton();
    // Once the delegate is gone, a tap only flashes the button.
    if (auto d = delegate_.lock()) d->DownLoadAsm(downloadBtn_->tag());
}

}  // namespace homework

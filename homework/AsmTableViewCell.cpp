/*
 * Lays out an assignment row around its name label and fills it from a student-assignment record.
 * The name is built before the sender and the sender before the deadline, because each takes its
 * place from the frame of the one before. Binding looks up the teacher, refits the sender's label,
 * moves the deadline after it and passes the converted values to bind. A tap flashes the button
 * and hands its tag to the delegate.
 */
#include "homework/AsmTableViewCell.h"

#include "frame/views/MyClass.h"
#include "homework/AsmMode.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/Files.h"
#include "platform/graphics/TextLayout.h"

namespace homework {

AsmTableViewCell::AsmTableViewCell(frame::Session& session, ui::TableViewCellStyle style,
                                   const std::string& reuseIdentifier, const gfx::Rect& frame, long tag,
                                   std::weak_ptr<StuAsmDownloadDelegate> delegate)
    : AsmRowCell(session, style, reuseIdentifier, frame), delegate_(std::move(delegate)) {
    // The row's centre in its table's coordinates, as the row is placed there.
    const double middle = frame.origin.y + frame.size.height / 2;
    buildIconAndName(middle);
    const gfx::Rect name = nameLabel_->frame();
    fromUserName_ = frame::MyClass::createLabelWithFrame({name.origin.x, name.maxY(), 50, 11 * s_}, gfx::Color::clear(),
                                                         "王老师", gfx::TextAlignment::Left,
                                                         gfx::Color{0.56, 0.56, 0.58}, gfx::Font::systemFont(13), this);
    const gfx::Rect sender = fromUserName_->frame();
    endTimeLabel_ = label({sender.maxX(), sender.origin.y, name.size.width * 0.8, sender.size.height},
                          gfx::Font::systemFont(13), gfx::Color{0.57, 0.77, 0.0}, gfx::TextAlignment::Left);
    endTimeLabel_->setCenter({endTimeLabel_->center().x, fromUserName_->center().y});
    addSubview(endTimeLabel_);
    buildRest(middle, systemRed());
    downloadBtn_->setTag(static_cast<int>(tag));
    downloadBtn_->addTarget(this, ui::ControlEventTouchUpInside,
                            [this](ui::Control& sender) { BtnClick(static_cast<ui::Button&>(sender)); });
}

bool AsmTableViewCell::taskIsCanDownload(const std::string& path) { return !base::exists(path); }

void AsmTableViewCell::setCellWithStuAsm(const StuAsmMode& r) {
    AsmMode sent;
    // The lookup takes an AsmMode, so a temporary one carries the class and sender ids. Both
    // count: the same teacher id may stand under another class with another name.
    sent.classId = r.classId;
    sent.fromUserId = r.fromUserId;
    const auto teacher = HomeworkCommon::GetTeacherInfFrom(sent);
    // Set even when no teacher is found, so a reused row does not keep the previous sender. The
    // empty text then measures to no width, and the deadline starts at the name's left edge.
    fromUserName_->setText(teacher ? teacher->teacherName.value_or("") : "");
    // The deadline follows the sender's name, however long it is.
    gfx::Rect sender = fromUserName_->frame();
    sender.size.width =
        gfx::TextLayout::boundingSize(fromUserName_->text(), fromUserName_->font(), {0, sender.size.height}).width;
    fromUserName_->setFrame(sender);
    endTimeLabel_->setFrame({sender.maxX(), sender.origin.y, nameLabel_->frame().size.width * 0.8, sender.size.height});

    // Absent texts become empty and absent numbers 0. A finish or creation time of 0 is shown as
    // no time at all, not as 1970.
    bind({.type = intOf(r.assignmentType),
          .name = r.assignmentName.value_or(""),
          .finish = double(intOf(r.finishTime)),
          .created = double(intOf(r.createTime)),
          .statusId = r.statusId.value_or(""),
          .score = intOf(r.studentScore),
          .zipSize = r.assignmentZipSize.value_or(""),
          .assignmentId = r.assignmentId.value_or("")},
         "yy-MM-dd HH:mm");
}

// The delegate is locked for the length of the call; once its owner is gone, the tap still flashes
// but nothing is downloaded.
void AsmTableViewCell::BtnClick(ui::Button& button) {
    flashDownloadButton();
    if (auto d = delegate_.lock()) d->downloadAsm(button.tag());
}

}  // namespace homework

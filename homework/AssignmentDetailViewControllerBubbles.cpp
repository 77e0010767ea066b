// The answer screen's bubbles: a tap on an item (its picture, video or voice, with
// the player and the proximity sensor), the long press that offers deleting, and the
// deletion of the highest item with its files and rows.
#include "frame/DataBase.h"
#include "homework/AssignmentDetailViewController.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/Files.h"
#include "platform/device/ProximitySensor.h"
#include "platform/media/AudioSession.h"

namespace homework {

// The cell is held weakly because the table may have let it go. Its animation is stopped even when
// the player has already ended, and the reference is then dropped so that a later call does not
// touch it again.
void AssignmentDetailViewController::stopPlaying() {
    if (player_ && player_->isPlaying()) player_->stop();
    if (auto cell = playingCell_.lock()) cell->stopAudioPlayAnimation();
    playingCell_.reset();
}

// The teacher's items are refused first, so on a submitted homework they still give the teacher
// message. An own item can be deleted only while the status is below 4.
void AssignmentDetailViewController::LongPress(ChartTableViewCell& cell) {
    const ChartMessage& message = cell.GetMessage();
    if (message.messageType == 0) return showError("老师信息无权编辑");
    if (aMode_->status() >= 4) return showError("提交不可以编辑");
    deleteSheet_ = std::make_shared<ui::ActionSheet>("您要删除该条信息？",
                                                     std::static_pointer_cast<ui::ActionSheetDelegate>(self()), "取消",
                                                     "删除", std::vector<std::string>{});
    // The sheet carries both the row and the item's number, because the list can change while it
    // is open. Its answer compares the two before deleting.
    deleteSheet_->setTag(cell.ContentBtn()->tag());
    deleteSheet_->setAccessibilityLabel(std::to_string(message.resourceIndex));
    deleteSheet_->showInView(view().get());
}

// Index 0 is the delete button. The table is reloaded after a cancel as well.
void AssignmentDetailViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
    if (index == 0) {
        const long row = sheet.tag();
        // The row must still hold the item the sheet was opened for.
        if (row >= 0 && size_t(row) < ShowMessageCellArr_.size() &&
            std::to_string(ShowMessageCellArr_[size_t(row)].resourceIndex) == sheet.accessibilityLabel())
            deleteItem(row);
    }
    AnsTableView_->reloadData();
}

void AssignmentDetailViewController::deleteItem(long row) {
    // The message is copied, since the erase below would leave a reference pointing at another
    // item or past the end.
    const ChartMessage message = ShowMessageCellArr_[size_t(row)];
    if (message.showTime || message.messageType == 0) return;
    ShowMessageCellArr_.erase(ShowMessageCellArr_.begin() + row);
    const std::string folder = answerFolder();
    switch (message.contentType) {
        case 3:
            // A voice file is named by its question and number, such as q31/3.cmaud, while
            // pictures and videos are found by the path in content.
            if (auto f = base::confinedJoinRelative(
                    folder, message.questionId + "/" + std::to_string(message.resourceIndex) + ".cmaud"))
                (void)base::removeAll(*f);
            break;
        case 2:
            if (auto f = base::confinedJoinRelative(folder, message.content)) (void)base::removeAll(*f);
            break;
        case 4:
            // A video has two files, the recorded one and the playable copy made from it, as
            // 3.cmvid and 3.mp4, and both must go.
            if (auto f = base::confinedJoinRelative(folder, message.content)) {
                (void)base::removeAll(*f);
                (void)base::removeAll(HomeworkCommon::playableCopy(f->string()));
            }
            break;
        default:
            break;
    }
    // No record exists until a first answer was stored, so there may be no table to clean.
    if (smode_ && smode_->answerItemTableName)
        frame::DataBase::sharedDataBase().deleteTable(*smode_->answerItemTableName, "answerNum",
                                                      std::to_string(message.resourceIndex));
}

// Whatever was playing stops first, so a tap on any bubble, even a text, silences the voice.
void AssignmentDetailViewController::ItemContentCheck(ChartTableViewCell& cell, long tag) {
    stopPlaying();
    if (tag < 0 || size_t(tag) >= ShowMessageCellArr_.size()) return;
    const ChartMessage& message = ShowMessageCellArr_[size_t(tag)];
    const std::string folder = answerFolder();
    switch (message.contentType) {
        case 2:
            if (auto f = base::confinedJoinRelative(folder, message.content)) showDownLoadPic(f->string());
            break;
        case 4:
            if (auto f = base::confinedJoinRelative(folder, message.content))
                createMPPlayerController(HomeworkCommon::playableCopy(f->string()));
            break;
        case 3: {
            auto file = base::confinedJoinRelative(
                folder, message.questionId + "/" + std::to_string(message.resourceIndex) + ".cmaud");
            // The file named by number is preferred, and the path in content is used only when
            // that one is missing.
            if (!file || !base::exists(*file)) file = base::confinedJoinRelative(folder, message.content);
            if (!file) return;
            playingCell_ = std::static_pointer_cast<ChartTableViewCell>(cell.shared_from_this());
            const std::string duration = ChartTableViewCell::durationText(file->string());
            // The text is read back as a number: " 2'" animates the bubble, while a duration of
            // zero does not.
            if (intOf(duration) != 0) cell.startAudioPlayAnimation(message.messageType);
            cell.setATime(duration);
            auto& session = media::AudioSession::shared();
            (void)session.setCategory(media::AudioCategory::Playback);
            (void)session.setActive(true);
            auto made = media::AudioPlayer::createWithContentsOfFile(*file);
            if (!made) return;
            player_ = *made;
            player_->setVolume(1.0f);
            player_->prepareToPlay();
            player_->setDelegate(std::static_pointer_cast<media::AudioPlayerDelegate>(self()));
            player_->play();
            device::ProximitySensor::shared().setMonitoringEnabled(true);
            break;
        }
        default:
            break;
    }
}

void AssignmentDetailViewController::audioPlayerDidFinishPlaying(media::AudioPlayer&, bool) {
    // The reference to the cell stays set here and is cleared by the next stopPlaying.
    if (auto cell = playingCell_.lock()) cell->stopAudioPlayAnimation();
}

}  // namespace homework

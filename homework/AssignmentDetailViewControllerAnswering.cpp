// The answer screen's answering: new items and their numbers, storing an item in the
// item log and the homework's item table, text from the input bar, voice recording
// from the hold-to-talk button, and pictures and videos from the album picker or the
// camera, videos re-encoded to the answer's playable format.
#include <algorithm>

#include "frame/DataBase.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "frame/views/PhotoAlbumManager.h"
#include "homework/AssignmentDetailViewController.h"
#include "homework/VideoViewController.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoExportSession.h"

namespace homework {
namespace {

namespace fs = std::filesystem;

}  // namespace

ChartMessage AssignmentDetailViewController::newItem(int contentType) {
    const frame::Helper& helper = session_->parent();
    ChartMessage m;
    m.messageType = 1;
    m.contentType = contentType;
    m.name = helper.userName().value_or("");
    m.icon = helper.portraitUrl().value_or("");
    m.ClassId = aMode_->classId.value_or("");
    m.StuId = helper.userId().value_or("");
    m.resourceIndex = currentAnswerItem_++;
    m.assignmentId = aMode_->assignmentId.value_or("");
    m.questionId = JsonData_.QuestionId;
    m.time = std::to_string(static_cast<long long>(base::clock().now()));
    return m;
}

AnswerMode AssignmentDetailViewController::getAnswerModeForChartMessage(const ChartMessage& message) const {
    AnswerMode item;
    item.answerItem = message.contentType == 2
                          ? message.questionId + "/" + std::to_string(message.resourceIndex) + ".cmimg"
                          : message.content;
    item.answerNum = std::to_string(message.resourceIndex);
    item.answerType = std::to_string(message.contentType);
    item.createTime = message.time;
    return item;
}

bool AssignmentDetailViewController::SaveMessageDB(const ChartMessage& message) {
    if (!signIn_.isCurrent()) return true;
    auto& db = frame::DataBase::sharedDataBase();
    const std::string id = aMode_->assignmentId.value_or("");
    const AnswerMode item = getAnswerModeForChartMessage(message);
    const bool saved = db.insertWithObject(item, frame::StringHelper::getAnswerTableName(id));
    const bool tableHasRows = smode_ && smode_->answerItemTableName &&
                              !db.selectAllItemInTable(*smode_->answerItemTableName, AnswerMode::classInfo()).empty();
    if (tableHasRows) {
        db.insertWithObject(item, *smode_->answerItemTableName);
    } else {
        if (!smode_) {
            StuAnsMode record;
            record.assignmentId = aMode_->assignmentId;
            record.classId = aMode_->classId;
            record.beginAnswerTime = aMode_->beginAnswerTime;
            record.endAnswerTime = aMode_->endAnswerTime;
            record.beginSubmitTime = aMode_->beginSubmitTime;
            record.endSubmitTime = aMode_->endSubmitTime;
            record.beginSendbackTime = aMode_->beginSendbackTime;
            record.endSendbackTime = aMode_->endSendbackTime;
            smode_ = record;
        }
        smode_->answerItemTableName = AnswerMode::itemTableName(id);
        db.createTableWithObject(AnswerMode(), *smode_->answerItemTableName);
        db.insertWithObject(item, *smode_->answerItemTableName);
        // Written now, not only when the screen goes away: after a kill the items
        // would otherwise be hidden and their numbers (and files) taken again.
        storeAnswerRecord();
    }
    initwithTableData();
    ChartTableViewToLastItem();
    return saved;
}

void AssignmentDetailViewController::KeyBordViewTextFiledReturn(KeyBordVIew&, ui::TextField& field) {
    const std::string text = field.text();
    if (text.empty()) return showError("发送文字不能为空！");
    if (field.textUtf16().size() > 500) return showError("发送字数不能超过500个！");
    if (frame::StringHelper::stringContainsEmoji(field.textUtf16())) return showError("文字中不能包含表情符号!");
    ChartMessage item = newItem(1);
    item.content = text;
    ShowMessageCellArr_.push_back(item);
    AnsTableView_->reloadData();
    field.resignFirstResponder();
    gfx::Rect frame = view()->frame();
    frame.origin.y = viewTop_;
    view()->setFrame(frame);
    field.setText("");
    if (!questionFolderInAnswers().empty()) (void)base::makeFolders(questionFolderInAnswers());
    // An answer the disk refused is no answer: its bubble goes with the table's reload,
    // and the parent is told and has her words back in the field to send again.
    if (!SaveMessageDB(item)) {
        field.setText(text);
        showError(kAnswerNotSaved);
    }
}

void AssignmentDetailViewController::beginRecord() {
    stopPlaying();
    if (recoder_ && recoder_->recorder() && recoder_->recorder()->isRecording()) return;
    const std::string folder = questionFolderInAnswers();
    if (folder.empty()) return;
    recording_ = true;
    const fs::path recording =
        base::AppHome::tmp() / (std::to_string(static_cast<long long>(base::clock().now() * 1000)) + ".wmv");
    recoder_ = std::make_shared<Recoder>(*session_);
    recoder_->setDelegate(std::static_pointer_cast<RecoderDelegate>(self()));
    (void)base::makeFolders(folder);
    // The number is taken now, so that a text sent while this voice is still being
    // encoded cannot take it and leave the file and the item apart.
    voiceNumber_ = currentAnswerItem_++;
    recoder_->setRecoder(recording, fs::path(folder) / (std::to_string(*voiceNumber_) + ".cmaud"));
    recoder_->startRecord();
}

void AssignmentDetailViewController::finishRecord() {
    if (!recording_ || !recoder_) return;
    recording_ = false;
    // A recorder that could not start has recorded nothing, so it is discarded too; one
    // whose file the disk refused (a full disk) says so, as a text answer refused does.
    if (recoder_->currentTime() < 1.0) {
        const bool refused = recoder_->writeRefused();
        recoder_->touchOut();
        voiceNumber_.reset();
        if (refused) showError(kAnswerNotSaved);
        return;
    }
    recoder_->stopRecord();
}

void AssignmentDetailViewController::cancleRecord() {
    if (recoder_) recoder_->cancleRecord();
}

void AssignmentDetailViewController::ReRecord() {
    if (recoder_) recoder_->reRecorde();
}

void AssignmentDetailViewController::touchOut() {
    if (!recording_) return;
    recording_ = false;
    if (recoder_) recoder_->touchOut();
    voiceNumber_.reset();
}

void AssignmentDetailViewController::SaveFileDone() {
    if (!voiceNumber_) return;
    const int number = *voiceNumber_;
    voiceNumber_.reset();
    ChartMessage item = newItem(3);
    --currentAnswerItem_;  // the voice's number was taken when recording began
    item.resourceIndex = number;
    item.content = JsonData_.QuestionId + "/" + std::to_string(number) + ".cmaud";
    const bool saved = SaveMessageDB(item);
    if (recoder_) recoder_->hideview();
    ChartTableViewToLastItem();
    // As a text answer the disk refused: no bubble, and she is told.
    if (!saved) showError(kAnswerNotSaved);
}

void AssignmentDetailViewController::SaveFileFailed() {
    voiceNumber_.reset();
    if (recoder_) recoder_->hideview();
    // Its file could not be written: the voice is no answer, and she is told so.
    showError(kAnswerNotSaved);
}

void AssignmentDetailViewController::addBtnClick() {
    stopPlaying();
    auto picker = std::make_shared<media::MultiImagePickerController>(library_);
    picker->setDelegate(std::static_pointer_cast<media::MultiImagePickerControllerDelegate>(self()));
    picker->showsCancelButton = true;
    picker->allowsMultipleSelection = true;
    picker->minimumNumberOfSelection = 1;
    picker->maximumNumberOfSelection = 5;
    picker->filter = media::AssetsFilter::AllAssets;
    picker->selectedAssets.clear();
    VideoViewController::offerIn(picker);
    frame::PhotoAlbumManager::saveCapturesOf(*picker);
    presentViewController(picker, true);
}

void AssignmentDetailViewController::didCancel(media::MultiImagePickerController& picker) {
    picker.dismissViewController(true);
}

void AssignmentDetailViewController::didFinishPickingAssets(media::MultiImagePickerController& picker,
                                                            const std::vector<std::shared_ptr<media::Asset>>& assets) {
    if (picker.presentingViewController()) picker.dismissViewController(true);
    pickedAssets_ = assets;
    const std::string folder = questionFolderInAnswers();
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    bool refused = false;  // a picture the disk would not take
    for (const auto& asset : assets) {
        if (!asset) continue;
        if (asset->type() == media::AssetType::Photo) {
            ChartMessage item = newItem(2);
            item.content = JsonData_.QuestionId + "/" + std::to_string(item.resourceIndex) + ".cmimg";
            const auto target = base::confinedJoinRelative(answerFolder(), item.content);
            auto image = asset->fullScreenImage();
            const auto png = image ? image->pngData() : std::nullopt;
            if (folder.empty() || !target || !png) continue;  // a failed fetch adds nothing
            (void)base::makeFolders(folder);
            if (!base::writeFileAtomic(*target, *png)) {
                refused = true;
                continue;
            }
            base::DispatchQueue::main()->async([weak, item, target = *target] {
                auto s = weak.lock();
                if (!s || s->SaveMessageDB(item)) return;
                (void)base::removeAll(target);
                s->showError(kAnswerNotSaved);
            });
        } else {
            addVideoItem(asset->filePath());
        }
    }
    // Said once for the pictures the disk would not take; those it took are answers.
    if (refused) showError(kAnswerNotSaved);
}

void AssignmentDetailViewController::didCaptureVideo(media::MultiImagePickerController& picker, const fs::path& movie) {
    frame::PhotoAlbumManager::saveCapturedVideo(picker, movie);
    addVideoItem(movie);
}

void AssignmentDetailViewController::addVideoItem(const fs::path& source) {
    const std::string folder = questionFolderInAnswers();
    ChartMessage item = newItem(4);
    item.content = JsonData_.QuestionId + "/" + std::to_string(item.resourceIndex) + ".cmvid";
    const auto target = base::confinedJoinRelative(answerFolder(), item.content);
    if (folder.empty() || !target) return;
    (void)base::makeFolders(folder);
    encodeMovforMP4(source, *target, item);
}

void AssignmentDetailViewController::encodeMovforMP4(const fs::path& source, const fs::path& target,
                                                     const ChartMessage& message) {
    const auto asset = media::VideoAsset::open(source);
    if (!asset || !asset->hasVideo || asset->naturalSize.width <= 0 || asset->naturalSize.height <= 0) {
        if (auto a = frame::FrameAlerts::current())
            a->showAlert(*session_, "视频", "这段视频无法转成 mp4", {"确定"}, {});
        return;
    }
    // The medium setting: at most 480 points on the longer side, drawn the way the
    // track shows its picture, so a movie held upright stays upright.
    const gfx::Size natural = asset->naturalSize;
    const double scale = std::min(1.0, 480.0 / std::max(natural.width, natural.height));
    const gfx::AffineTransform& turn = asset->preferredTransform;
    gfx::AffineTransform layer = gfx::AffineTransform::scale(scale, scale)
                                     .concat({turn.a, turn.b, turn.c, turn.d, scale * turn.tx, scale * turn.ty});
    const gfx::Rect shown = layer.apply(gfx::Rect{0, 0, natural.width, natural.height});
    layer = layer.concat(gfx::AffineTransform::translation(-shown.x(), -shown.y()));
    media::VideoComposition composition;
    composition.segments.push_back({source, layer});
    composition.renderSize = shown.size;
    auto session = std::make_shared<media::VideoExportSession>(composition, target);
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    session->exportAsynchronously([session, weak, message, target] {
        const auto status = session->status();
        const std::string why = session->error().message;
        base::DispatchQueue::main()->async([weak, message, status, why, target] {
            auto s = weak.lock();
            if (!s) return;
            if (status == media::VideoExportSession::Status::Completed) {
                // A movie whose record the disk refused is no answer: said as a refused
                // voice or picture is, and its file goes, never to be packed with the
                // next submission.
                if (s->SaveMessageDB(message)) return;
                (void)base::removeAll(target);
                s->showError(kAnswerNotSaved);
            } else if (status == media::VideoExportSession::Status::Failed) {
                (void)base::removeAll(target);
                if (auto a = frame::FrameAlerts::current()) a->showAlert(*s->session_, "视频", why, {"确定"}, {});
            }
        });
    });
}

}  // namespace homework

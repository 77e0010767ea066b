/*
 * Submits a finished assignment: writes the answers as JSON into the assignment's folder, zips the
 * folder, uploads the zip as a multipart form and acts on the server's verdict. commit starts it
 * and fixes the record, folder and student id that the later steps read. The package is then
 * written in the background, and the upload and its callbacks follow on the main queue. A
 * submission ends in success or failure, told to the delegate, or in abandon when its session is
 * over.
 */
#include "homework/ComitTask.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frame/AppNames.h"
#include "frame/AppServerRequest.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "homework/CommonStatusBar.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/zip/ZipWriter.h"

namespace homework {
namespace {

namespace fs = std::filesystem;

// The length test has to come first: for a name shorter than the tail the subtraction would wrap
// round to a huge position.
bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// An unset value leaves its key out altogether, instead of sending an empty text.
void putIfSet(base::Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

fs::path answerFolder(const frame::Helper& parent, const AsmMode& record) {
    return frame::StringHelper::getTaskZipToFilePath(parent, record.assignmentId.value_or(""));
}

std::shared_ptr<CommonStatusBar> statusBar() { return CommonStatusBar::shareStatusBar(); }

}  // namespace

ComitTask::ComitTask(frame::Session& session, net::HttpClient& http) : session_(session), http_(http) {}

// Builds the answer document from its arguments alone; the time comes in as `now`. All items are
// filed under the first question of jsonDic, and without questions the question id is empty.
base::Json ComitTask::answerJson(const std::vector<ChartMessage>& items, const base::Json& jsonDic,
                                 const AsmMode& record, const std::string& studentId, double now) {
    const base::Json& questions = base::arrayMember(jsonDic, "questionList");
    const std::string questionId =
        questions.empty() ? std::string() : base::stringOrEmpty(questions.at(0), "questionId");
    base::Json list = base::Json::array();
    for (const auto& item : items) {
        // Only the parent's own items are submitted; the teacher's stay out.
        if (item.messageType != 1) continue;
        base::Json entry = {{"answerNum", std::to_string(item.resourceIndex)},
                            {"cycleNum", "0"},
                            {"isPiGai", "0"},
                            {"createTime", item.time}};
        const std::string n = std::to_string(item.resourceIndex);
        // Pictures and voices are named by question and index, so index 3 of question "q7" gives
        // "q7/3.cmimg" or "q7/3.cmaud", and the files in the folder must bear those names. A
        // video's content already is its path in the folder and goes in as it stands, as does a
        // text.
        switch (item.contentType) {
            case 1:
                entry["answerType"] = "1";
                entry["answerItem"] = item.content;
                break;
            case 2:
                entry["answerType"] = "2";
                entry["answerItem"] = questionId + "/" + n + ".cmimg";
                break;
            case 3:
                entry["answerType"] = "3";
                entry["answerItem"] = questionId + "/" + n + ".cmaud";
                break;
            case 4:
                entry["answerType"] = "4";
                entry["answerItem"] = item.content;
                break;
            default:
                break;
        }
        list.push_back(std::move(entry));
    }
    base::Json question = {{"questionId", questionId}, {"answerItemList", list}};
    putIfSet(question, "studentScore", record.studentScore);

    char nowText[32];
    std::snprintf(nowText, sizeof nowText, "%.0f", now);
    std::string submitted = nowText;
    // A recorded finish time wins only if it is set, is not "0" and lies before now. With now =
    // 1000, "900" is sent as "900", while "0" or "1200" gives "1000". The result serves as both
    // the start of submitting and the end of answering.
    if (record.finishTime && *record.finishTime != "0" && std::strtod(record.finishTime->c_str(), nullptr) < now)
        submitted = *record.finishTime;

    base::Json answers = base::Json::object();
    putIfSet(answers, "assignmentId", record.assignmentId);
    putIfSet(answers, "classId", record.classId);
    answers["studentId"] = studentId;
    putIfSet(answers, "beginAnswerTime", record.beginAnswerTime);
    answers["beginSubmitTime"] = submitted;
    answers["endAnswerTime"] = submitted;
    putIfSet(answers, "endSubmitTime", record.endSubmitTime);
    putIfSet(answers, "beginSendbackTime", record.beginSendbackTime);
    putIfSet(answers, "endSendbackTime", record.endSendbackTime);
    answers["answerList"] = base::Json::array({question});
    return answers;
}

// Once commit has set folder_, the answer no longer depends on who is signed in. Before that it is
// worked out from the current parent and needs assignmentMode to be set.
fs::path ComitTask::folder() const {
    return folder_.empty() ? answerFolder(session_->parent(), *assignmentMode) : folder_;
}

// Has to run before zipTask, which packs whatever the folder holds at that moment, this file
// included. A false result stops the submission before anything is zipped.
bool ComitTask::createJsonFile(const std::vector<ChartMessage>& items, const base::Json& jsonDic) {
    const fs::path folder = this->folder();
    if (!base::makeFolders(folder)) return false;
    const base::Json answers =
        answerJson(items, jsonDic, *assignmentMode, studentId_ ? *studentId_ : session_->parent().userId().value_or(""),
                   base::clock().now());
    const fs::path file =
        folder / (frame::StringHelper::safeComponent(assignmentMode->assignmentId.value_or("")) + ".json");
    return base::writeFileAtomic(file, answers.dump()).ok();
}

bool ComitTask::zipTask() {
    const fs::path folder = this->folder();
    // The zip lies beside the folder, not in it, so the listing below does not meet it.
    // uploadZipFile builds the same path again; the two must stay alike.
    auto zip = base::ZipWriter::create(folder.string() + ".zip");
    if (!zip) return false;
    for (const auto& name : base::listFolder(folder).value_or({})) {
        if (endsWith(name, ".DS_Store")) continue;
        // At the top level only files with an extension are packed. A folder goes on to the loop
        // below even if its name has a dot, and a file without an extension fails both tests and
        // is left out.
        if (fs::path(name).has_extension() && !base::isDirectory(folder / name)) {
            if (!(*zip)->addFile(folder / name, name)) return false;
            continue;
        }
        if (!base::isDirectory(folder / name)) continue;
        // Question folders: one level only.
        for (const auto& file : base::listFolder(folder / name).value_or({})) {
            // The .mp4 files are the playable copies that the answer list makes of videos; leaving
            // them out keeps a video from being sent twice.
            if (endsWith(file, ".DS_Store") || endsWith(file, ".mp4")) continue;
            if (base::isDirectory(folder / name / file)) continue;
            if (!(*zip)->addFile(folder / name / file, "/" + name + "/" + file)) return false;
        }
    }
    // A zip's directory is written at its end, so the archive counts as made only if closing it
    // succeeds too.
    return bool((*zip)->close());
}

ComitTask::Verdict ComitTask::readReply(const base::Json& reply) {
    return readReply(frame::AppServerReply::fromJson(reply));
}

ComitTask::Verdict ComitTask::readReply(const frame::AppServerReply& reply) {
    // Stricter than other replies: codes count only as texts, never as numbers.
    if (reply.answerAccepted()) return Verdict::Accepted;
    // The same code sent as a number ends as Refused: the user sees a plain failure and no logout
    // is posted.
    if (reply.kind == frame::ReplyKind::SignedInElsewhere && reply.errorCode.isText) return Verdict::SignedInElsewhere;
    return Verdict::Refused;
}

// The submitter must be owned by a shared_ptr, since shared_from_this is called here, and `record`
// must not be null. `cell` only decides whether progress is shown in the status bar.
void ComitTask::commit(std::vector<ChartMessage> items, base::Json jsonDic, std::shared_ptr<AsmMode> record,
                       std::shared_ptr<ui::View> cell) {
    assignmentMode = std::move(record);
    // The package is the parent's who submits it: her folder and id are taken now,
    // since she may have signed out by the time the global queue writes it.
    folder_ = answerFolder(session_->parent(), *assignmentMode);
    studentId_ = session_->parent().userId().value_or("");
    statusBar()->showStatusMessage(*session_, "正在提交");
    auto self = shared_from_this();
    // The package is written on a global queue as work of the session that submits:
    // should that session end meanwhile, what follows only takes the bar down.
    session_->dispatch([self, items = std::move(items), jsonDic = std::move(jsonDic), cell] {
        auto abandon = [self] { self->abandon(); };
        // The order matters and the test stops early: if the JSON cannot be written, no zip is
        // made.
        if (!self->createJsonFile(items, jsonDic) || !self->zipTask()) {
            LOG_INFO("homework: the answer package of " << self->assignmentMode->assignmentId.value_or("")
                                                        << " could not be written");
            return frame::Session::Outcome{.then = [self] { self->failed("提交失败！"); }, .dropped = abandon};
        }
        // The request starts on the main queue, where its callbacks and `op` live;
        // never under the token of a parent who signed in after the one submitting.
        return frame::Session::Outcome{.then = [self, cell] { self->uploadZipFile(cell); }, .dropped = abandon};
    });
}

// Ends the submission quietly: the bar goes down and the delegate hears neither success nor
// failure.
void ComitTask::abandon() {
    LOG_INFO("homework: the submission of " << assignmentMode->assignmentId.value_or("")
                                            << " ends with the sign-in it was made in");
    statusBar()->hide();
    op.reset();
}

// The outcome goes up after the delegate has heard it, so a screen that hides the
// bar as it finishes never takes the message away.
void ComitTask::failed(const std::string& statusMessage) {
    // Leaves `op` alone: callers with a request under way reset it themselves, and a package that
    // could not be written fails before there is one.
    if (auto d = delegate.lock()) d->commitFailed(*assignmentMode);
    statusBar()->showOutcome(*session_, statusMessage);
}

// The zip path comes from the folder fixed in commit, so it is the package of the parent who
// submitted.
void ComitTask::uploadZipFile(std::shared_ptr<ui::View> cell) {
    const std::string id = assignmentMode->assignmentId.value_or("");
    const fs::path zip = folder().string() + ".zip";
    auto self = shared_from_this();
    const bool withCell = cell != nullptr;
    // The handler keeps the submitter alive until the server has answered.
    op = frame::AppServerRequest{
        .action = "StudentAssignment.action",
        .command = "submitAnswerZip=",
        .method = frame::AppServerRequest::Method::PostMultipart,
        .tokenIn = frame::AppServerRequest::TokenIn::Form,
        .form = {{"classId", assignmentMode->classId.value_or("")}, {"assignmentId", id}},
        .file = net::MultipartFile{"uploadFile", zip.filename().string(), "application/zip", zip, {}},
        .accepted = net::jsonContentTypes(),
        .timeout = 10,
        .uploadProgress =
            [self, withCell](const net::HttpProgress& p) {
                // A total of zero or less gives no percentage and would spoil the division.
                // Otherwise 512 of 2048 bytes is 0.25 and shows as 25%.
                if (withCell || p.expected <= 0) return;
                const float sent = float(p.total) / float(p.expected);
                char text[48];
                std::snprintf(text, sizeof text, "已提交:%.f%%", double(sent) * 100);
                statusBar()->showStatusMessage(*self->session_, text);
            },
        .client = &http_,
        .dropped = [self] { self->abandon(); }}
             .send(*session_, [self](const frame::AppServerReply& reply) {
                 if (reply.failed()) {
                     self->failed("提交失败!——" + reply.error.description);
                     // The request's handlers hold the submitter, so each way out of a request
                     // resets `op` to let it go.
                     self->op.reset();
                     return;
                 }
                 self->replyArrived(reply);
             });
    // With a cell the bar goes down for the upload itself, yet a success or failure message is
    // still shown in it afterwards.
    if (withCell)
        statusBar()->hide();
    else
        statusBar()->showStatusMessage(*session_, "提交中...");
}

void ComitTask::replyArrived(const frame::AppServerReply& reply) {
    if (reply.kind == frame::ReplyKind::NotJson) {
        // A reply that is not JSON fails like the transport.
        failed("提交失败!——服务器的回复不是有效的数据。");
        op.reset();
        return;
    }
    switch (readReply(reply)) {
        case Verdict::Accepted:
            // Set before the delegate is called, since the delegate receives this very record and
            // should find the new status in it.
            assignmentMode->statusId = "4";
            if (auto d = delegate.lock()) d->commitSuccess(*assignmentMode);
            statusBar()->showOutcome(*session_, "提交成功！");
            break;
        case Verdict::SignedInElsewhere:
            // Without an alert presenter only the message is lost; the logout is still posted, and
            // before the delegate hears of the failure.
            if (auto alerts = frame::FrameAlerts::current())
                alerts->showProgressError("账号在其他终端登录，提交失败！");
            base::NotificationCenter::shared().post(frame::note::kLogout);
            if (auto d = delegate.lock()) d->commitFailed(*assignmentMode);
            break;
        case Verdict::Refused:
            failed("提交失败！");
            break;
    }
    op.reset();
}

}  // namespace homework

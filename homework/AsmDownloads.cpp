/*
 * Fetches homework packages over HTTP, unpacks them and stores what they hold. A question package
 * runs from downloadStuAsmSubject through questionArrived to finish, and questionArrived may go
 * straight on to downloadAssignAnswers; an answer package ends in finishAnswers. Both kinds unpack
 * through unzipFile, and an answer package is then read into the database. Two marks tell that
 * work is under way: running_ lists question downloads by id, while isDowning on the shared record
 * covers both kinds. The success and failure callbacks ask endedLate before they touch folders,
 * tables or alerts, because the signed-in parent may have changed meanwhile.
 */
#include "homework/AsmDownloads.h"

#include "frame/AppServerRequest.h"
#include "frame/FrameAlerts.h"
#include "frame/SignInGeneration.h"
#include "frame/StringHelper.h"
#include "homework/AnswerMode.h"
#include "homework/AsmStatus.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/zip/ZipReader.h"

namespace homework {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAction = "StudentAssignment.action";

// A record without an id gives an empty string, which downloadStuAsmSubject refuses.
std::string idOf(const AsmMode& record) { return record.assignmentId.value_or(""); }

// An empty text counts as blank too, because the search finds nothing in it either.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos; }

// Every folder below `root` 0700, every file 0600.
void keepPrivateBelow(const fs::path& root) {
    // The error code overloads keep a failing walk from throwing; the first error, a missing root
    // included, ends the loop quietly.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // A link is passed over so that the change of mode does not land on whatever it points to.
        if (it->is_symlink(ec)) continue;
        if (it->is_directory(ec))
            (void)base::makePrivateFolders(it->path());
        else
            (void)base::keepPrivate(it->path());
    }
}

}  // namespace

AsmDownloads::AsmDownloads(frame::Session& session, net::HttpClient& http, frame::DataBase& db)
    : session_(session), http_(http), db_(db) {}

// Knows question packages alone: an answer download makes no entry in running_ and shows just in
// the record's isDowning.
bool AsmDownloads::isDownloading(const std::string& assignmentId) const { return running_.count(assignmentId) > 0; }

// Tells the server that the questions are being fetched. The reply handler captures its own copy
// of the session and not this object, so it does not depend on the downloader still being there.
void AsmDownloads::report(const AsmMode& record) {
    frame::AppServerRequest{.action = kAction,
                            .command = "downloadAssignQuestions",
                            .method = frame::AppServerRequest::Method::PostForm,
                            .tokenIn = frame::AppServerRequest::TokenIn::Form,
                            .form = {{"assignmentId", idOf(record)}, {"classId", record.classId.value_or("")}},
                            .accepted = net::jsonContentTypes(),
                            .client = &http_}
        .send(*session_, [session = session_](const frame::AppServerReply& reply) {
            // Not awaited: a failure, a body that is not JSON among them, is ignored;
            // an empty body is a reply without a code.
            if (reply.failed() || (reply.kind == frame::ReplyKind::NotJson && !blank(reply.body))) return;
            if (reply.kind == frame::ReplyKind::SignedInElsewhere) {
                frame::FrameAlerts::showReloginAlert(*session);
                return;
            }
            // It may come after the package itself: it takes down a plain spinner still
            // up, never a message shown since ("成功下载", an opened homework's reason).
            if (auto alerts = frame::FrameAlerts::current()) alerts->dismissProgressShowing("");
        });
}

// Marks the record, starts the transfer and returns at once; the rest happens in the callbacks.
// They hold the record by shared pointer, so it stays valid even if the list drops it. False also
// comes back for a record without an id and when the session gives no task.
bool AsmDownloads::downloadStuAsmSubject(const std::shared_ptr<AsmMode>& record) {
    const std::string id = idOf(*record);
    // The two later checks cover different cases: running_ catches another record object with the
    // same id, isDowning catches an answer package on its way for this record.
    if (id.empty() || isDownloading(id) || record->isDowning) return false;
    // Sent for status "0" alone, before the download is started, and the download does not wait
    // for it.
    if (record->statusId == "0") report(*record);
    record->isDowning = true;
    const std::string url =
        frame::AppServerRequest{.action = kAction,
                                .command = "downloadQuestionZip",
                                .query = {{"assignmentId", id}, {"classId", record->classId.value_or("")}}}
            .url(*session_);
    const fs::path zip = fs::path(frame::StringHelper::getTaskBookPath(session_->parent())) /
                         (frame::StringHelper::safeComponent(id) + ".zip");
    (void)base::makePrivateFolders(zip.parent_path());
    // The download holds this object until it ends, so a package whose list the
    // parent left meanwhile is still unpacked, or its failure told.
    auto self = shared_from_this();
    // The package is unpacked into the folders and store of whoever is signed in
    // when it arrives: one that arrives for a parent who has signed out is let go.
    const auto signIn = frame::SignInGeneration::now();
    net::HttpCallbacks callbacks;
    callbacks.downloadProgress = signIn.guard([self, id](const net::HttpProgress& p) {
        if (self->listener_.progress) self->listener_.progress(id, double(p.expected), double(p.total));
    });
    callbacks.success = [self, record, id, zip, signIn](const net::HttpResponse&) {
        if (endedLate(signIn, *record)) {
            // Deleted from the folder of the parent who asked for it, unopened.
            (void)base::removeAll(zip);
            self->running_.erase(id);
        } else {
            // The sign-in is still the one the download began under, so questionArrived can work
            // out the paths from the session again.
            self->questionArrived(record);
        }
    };
    callbacks.failure = [self, record, id, signIn](const net::HttpError& error) {
        record->isDowning = false;
        if (endedLate(signIn, *record)) {
            self->running_.erase(id);
            return;
        }
        LOG_INFO("homework: question package of " << id << " failed: " << error.description);
        if (auto alerts = frame::FrameAlerts::current())
            alerts->showAlert(*self->session_, "下载失败", error.description, {"确定"}, {});
        // Comes last: it drops the entry and has the row redrawn with isDowning already cleared.
        self->finish(id);
    };
    // Cut short by the end of the parent's session, it is let go untold.
    auto task = session_->download(http_, url, zip, std::move(callbacks), [self, record, id] {
        record->isDowning = false;
        self->running_.erase(id);
    });
    // No task means no callback will clear the mark, so it is cleared here and the row can be
    // tried again.
    if (!task) {
        record->isDowning = false;
        return false;
    }
    // The entry is made before the listener is called, so a listener that asks isDownloading gets
    // true.
    running_[id] = task;
    if (listener_.changed) listener_.changed(id);
    return true;
}

// Turns a complete question zip into an unpacked folder and brings the record and its stored row
// up to date. It is for a download whose sign-in still holds, since it uses the session's present
// parent for every path.
void AsmDownloads::questionArrived(const std::shared_ptr<AsmMode>& record) {
    const std::string id = idOf(*record);
    record->isDowning = false;
    // Must be the same path that downloadStuAsmSubject gave the transfer; change the two together.
    const fs::path zip = fs::path(frame::StringHelper::getTaskBookPath(session_->parent())) /
                         (frame::StringHelper::safeComponent(id) + ".zip");
    const base::Status unpacked = unzipFile(zip, frame::StringHelper::getTaskAskPath(session_->parent(), id));
    (void)base::removeAll(zip);
    if (unpacked) {
        AsmStatus::replaceRow(*record, db_);
    } else {
        LOG_INFO("homework: question package of " << id << " does not unpack: " << unpacked.error().message);
        if (auto alerts = frame::FrameAlerts::current()) alerts->showAlert(*session_, "下载失败", "", {"确定"}, {});
    }
    // Asks the disk and not `unpacked`: after a package that fails to unpack, a description left
    // by an earlier one still counts as downloaded.
    record->isDown = base::exists(frame::StringHelper::gettaskIniPath(session_->parent(), id));
    const bool fetchAnswers = AsmStatus::afterQuestionPackage(*record);
    finish(id);
    // Starts after finish has removed the question entry and told the row, because the answer
    // download sets isDowning again and announces the row itself.
    if (fetchAnswers) downloadAssignAnswers(record);
}

// More than a test: when it returns true it has also cleared isDowning. The caller then has to
// leave without storing or telling anything.
bool AsmDownloads::endedLate(const frame::SignInGeneration& signIn, AsmMode& record) {
    if (signIn.isCurrent()) return false;
    record.isDowning = false;
    LOG_INFO("homework: a package of " << idOf(record) << " ended after its parent signed out");
    return true;
}

// Erases before it calls the listener, so isDownloading(id) is already false when the row is
// redrawn.
void AsmDownloads::finish(const std::string& id) {
    running_.erase(id);
    if (listener_.changed) listener_.changed(id);
}

// Fetches the answer package and replaces the answer folder with it. Unlike a question download it
// does not check for one already running and is not counted by runningCount.
void AsmDownloads::downloadAssignAnswers(const std::shared_ptr<AsmMode>& record) {
    const std::string id = idOf(*record);
    if (listener_.answersBusy) listener_.answersBusy(true);
    const std::string url = frame::AppServerRequest{
        .action = kAction,
        .command = "downloadAnswerZip",
        .query = {
            {"assignmentId", id},
            {"classId", record->classId.value_or("")},
            {"getFull", "1"}}}.url(*session_);
    const fs::path answers = frame::StringHelper::getTaskZipToFilePath(session_->parent(), id);
    // Lies beside the answer folder, not in it, so emptying that folder before unpacking does not
    // delete the package just received.
    const fs::path zip = answers.string() + ".zip";
    auto self = shared_from_this();
    const auto signIn = frame::SignInGeneration::now();
    // The row shows its indicator and the progress, as for the questions.
    record->isDowning = true;
    if (listener_.changed) listener_.changed(id);
    // The whole package replaces the last one only when complete; a cut one is
    // never unpacked. The question folder must exist: nothing is made for it here.
    net::HttpCallbacks callbacks;
    callbacks.downloadProgress = signIn.guard([self, id](const net::HttpProgress& p) {
        if (self->listener_.progress) self->listener_.progress(id, double(p.expected), double(p.total));
    });
    callbacks.success = [self, record, answers, zip, signIn](const net::HttpResponse&) {
        record->isDowning = false;
        if (endedLate(signIn, *record)) {
            (void)base::removeAll(zip);
            return;
        }
        (void)base::removeAll(answers);
        (void)base::makePrivateFolders(answers);
        // The folder was emptied just above, so files of an earlier answer package do not mix with
        // the new ones.
        const base::Status unpacked = unzipFile(zip, answers);
        (void)base::removeAll(zip);
        if (unpacked) {
            // The sent-back answers are remembered after a description that could be read, when
            // the tables hold the new items.
            if (readJsonFileOfAllAns(self->session_->parent(), *record, self->db_))
                AsmStatus::rememberSentBackAnswers(*record, self->db_);
            if (auto alerts = frame::FrameAlerts::current()) alerts->showProgressSuccess("成功下载");
        } else {
            LOG_INFO("homework: answer package does not unpack: " << unpacked.error().message);
            (void)base::removeAll(answers);
            if (auto alerts = frame::FrameAlerts::current()) alerts->showProgressError("答题详情下载失败——下载失败");
        }
        // The list is asked for again even if the package did not unpack; a failed transfer,
        // below, passes false and leaves the list as it is.
        self->finishAnswers(*record);
    };
    callbacks.failure = [self, record, answers, signIn](const net::HttpError& error) {
        record->isDowning = false;
        if (endedLate(signIn, *record)) return;
        (void)base::removeAll(answers);
        if (auto alerts = frame::FrameAlerts::current())
            alerts->showProgressError("答题详情下载失败——" + error.description);
        self->finishAnswers(*record, false);
    };
    if (!session_->download(
            http_, url, zip, std::move(callbacks), [record] { record->isDowning = false; }, 60, true))
        record->isDowning = false;
}

// The order matters to the listener: the row is refreshed first, then the list is released, and a
// reload comes when it is no longer held.
void AsmDownloads::finishAnswers(const AsmMode& record, bool reload) {
    if (listener_.changed) listener_.changed(idOf(record));
    if (listener_.answersBusy) listener_.answersBusy(false);
    if (reload && listener_.reloadList) listener_.reloadList();
}

base::ZipLimits AsmDownloads::packageLimits() {
    // A homework's pictures, recordings and short videos; far below what a bomb makes.
    base::ZipLimits limits;
    // 128 << 20 is 134,217,728 bytes, or 128 MiB. The limit for one entry equals the limit for the
    // whole package, so a single video may use all of it.
    limits.maxEntrySize = 128ull << 20;
    limits.maxTotalSize = 128ull << 20;
    limits.maxEntries = 5000;
    return limits;
}

// Works in three steps: extract into staging, set the modes there, then move the top entries into
// `folder`. An archive that fails to open or extract returns before `folder` is touched.
base::Status AsmDownloads::unzipFile(const fs::path& zip, const fs::path& folder) {
    auto reader = base::ZipReader::open(zip);
    if (!reader) return reader.error();
    // For a folder TaskBook/7 this is TaskBook/.7.unpack. Being in the same parent folder, it can
    // be moved into place by renaming, without copying. Anything left there by an interrupted run
    // is removed first.
    const fs::path staging = folder.parent_path() / ("." + folder.filename().string() + ".unpack");
    (void)base::removeAll(staging);
    // A package is the parent's alone: it is unpacked where no one else can look, and
    // each of its files and folders is hers only before it moves into place.
    if (base::Status made = base::makePrivateFolders(staging); !made) return made;
    if (auto extracted = (*reader)->extractTo(staging, packageLimits()); !extracted) {
        (void)base::removeAll(staging);
        return extracted.error();
    }
    // Done before the move because a rename keeps a file's mode.
    keepPrivateBelow(staging);
    // Gathers the outcome of making the folder and of the renames; after one fails the remaining
    // entries are still tried, and the failure is returned at the end.
    bool moved = base::makePrivateFolders(folder).ok();
    for (const auto& name : base::listFolder(staging).value_or({})) {
        std::error_code ec;
        const fs::path target = folder / name;
        // Merging applies when both sides are folders. Any other pairing replaces the target as a
        // whole.
        if (fs::is_directory(staging / name) && fs::is_directory(target)) {
            // Merge folders entry by entry, so a question folder never loses the
            // answer folder beside it.
            for (const auto& entry : fs::recursive_directory_iterator(staging / name, ec)) {
                // Keeps the path below the merged folder: pic/a.png inside the staged folder lands
                // at pic/a.png inside the target. Files that exist in the target alone are not
                // touched.
                const fs::path to = target / fs::relative(entry.path(), staging / name, ec);
                if (entry.is_directory()) {
                    (void)base::makePrivateFolders(to);
                    continue;
                }
                (void)base::makePrivateFolders(to.parent_path());
                fs::rename(entry.path(), to, ec);
                moved = moved && !ec;
            }
            continue;
        }
        // Cleared first because a rename cannot put a folder over a file, or a file over a folder.
        if (fs::exists(target, ec)) fs::remove_all(target, ec);
        fs::rename(staging / name, target, ec);
        moved = moved && !ec;
    }
    (void)base::removeAll(staging);
    if (!moved) return base::fail("cannot move the unpacked package into place");
    return {};
}

bool AsmDownloads::readJsonFileOfAllAns(const frame::Helper& parent, AsmMode& record, frame::DataBase& db) {
    // Runs before the file is looked at, so the record's step stands even when false is returned
    // below.
    AsmStatus::afterAnswerPackage(record);
    const std::string id = idOf(record);
    const fs::path file = fs::path(frame::StringHelper::getTaskZipToFilePath(parent, id)) /
                          (frame::StringHelper::safeComponent(id) + ".json");
    auto text = base::readFile(file);
    auto json = text ? base::parseJson(*text) : std::nullopt;
    // A missing file, text that does not parse and JSON that is not an object all leave here,
    // before the first table is dropped.
    if (!json || !json->is_object()) {
        LOG_INFO("homework: 空数据");
        return false;
    }
    LOG_INFO("homework: 获得批改数据");
    StuAnsMode answers = StuAnsMode::getmodefromdic(*json);
    // The answer row carries the name of its item table, so the items can be found from it. It has
    // to match `items` below.
    answers.answerItemTableName = AnswerMode::itemTableName(id);
    const std::string items = AnswerMode::itemTableName(id);
    // Dropping the table first keeps items of an earlier package from staying beside the new ones.
    db.deleteTable(items);
    db.createTableWithObject(AnswerMode(), items);
    // The items of all entries go into one flat table: two entries with three and two items give
    // five rows. Elements that are not objects are skipped without ending the read.
    for (const auto& entry : base::arrayMember(*json, "answerList")) {
        if (!entry.is_object()) continue;
        for (const auto& item : base::arrayMember(entry, "answerItemList")) {
            if (!item.is_object()) continue;
            AnswerMode row;
            row.setValuesFromJson(item);
            db.insertWithObject(row, items);
        }
    }
    const std::string recordTable = AnswerMode::recordTableName(id);
    // A record table that already has rows is updated where assignmentId matches; otherwise the
    // table is made and the row inserted, so fetching the same answers again does not add a second
    // row.
    if (!db.selectAllItemInTable(recordTable, StuAnsMode::classInfo()).empty()) {
        db.updateWithObject(answers, recordTable, std::string("assignmentId"), answers.assignmentId);
    } else {
        db.createTableWithObject(StuAnsMode(), recordTable);
        db.insertWithObject(answers, recordTable);
    }
    LOG_INFO("homework: answer items " << db.selectAllItemInTable(items, AnswerMode::classInfo()).size());
    return true;
}

}  // namespace homework

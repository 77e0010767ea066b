/*
 * Serves homework lists and packages to the signed-in child and takes the child's answers back.
 * Requests pass the session guard, and those naming a homework then go through `homeworkOf`, which
 * settles ownership and makes the id fit for a file name. An accepted submission is kept in memory
 * per server and changes the homework's status and times, so later list and download requests see
 * it. Without a submission, a prepared answer package is rewritten with this run's times and the
 * child's id. `dateHomework` has to run before times are copied out of the collection.
 */
#include "standin/appserver/HomeworkCommands.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/zip/ZipReader.h"
#include "platform/base/zip/ZipWriter.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/SessionCommands.h"
#include "standin/appserver/StandinPaths.h"

namespace standin {
namespace {

// The answer packages the children sent, by server, account and homework.
struct Kept {
    // Held for each access to `packages`, as handlers on several worker threads share the one
    // store.
    std::mutex mutex;
    // The outer key is the server's address, so two servers in one process keep separate
    // submissions. The inner key is account then homework id, and the value is the zip's bytes.
    std::map<const AppServer*, std::map<std::pair<std::string, std::string>, std::string>> packages;
};

// A function-local static is built once, on first use, even when several threads arrive together.
Kept& kept() {
    static Kept k;
    return k;
}

// Ids from the network name files only when they are plain digits and letters.
bool plainId(const std::string& id) {
    // Dots and slashes fail the letter test below, so "1001" passes while "../1001" or "1001.zip"
    // does not, and a path built from an accepted id stays in its folder.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The homework of the signed-in child named by the request, or the reply refusing.
std::optional<base::Json> homeworkOf(AppServer& server, const AppRequest& request, AppReply& refusal) {
    // A missing parameter becomes an empty id, which `plainId` refuses even if an entry happened
    // to match it.
    const std::string id = request.param("assignmentId").value_or("");
    auto homework = server.data().find("homework", "assignmentId", id);
    // An unknown id, another child's homework and an id that is not plain get the same reply, so
    // the answer does not tell which it was. `request.account` must be set here; the callers run
    // behind the session guard.
    if (!homework || base::stringOrEmpty(*homework, "account") != *request.account || !plainId(id)) {
        refusal = AppReply::errorCode("10001", "no such homework");
        return std::nullopt;
    }
    return homework;
}

constexpr const char* kTimeKeys[] = {"createTime",        "assignTime",     "startTime",       "finishTime",
                                     "beginAnswerTime",   "endAnswerTime",  "beginSubmitTime", "endSubmitTime",
                                     "beginSendbackTime", "endSendbackTime"};

// The homework's times as the run sees them: relative ones measured from the run's
// hour, and a deadline given as "finishInDays" that many days after it, so a run on
// any day has homework published before it and deadlines ahead.
void dateHomework(AppServer& server) {
    // Works on the stored collection itself, so it is called ahead of reading entries.
    const int64_t hour = server.times().runHour();
    server.data().update("homework", [&server, hour](base::Json& list) {
        for (auto& entry : list) {
            for (const char* key : kTimeKeys)
                if (entry.contains(key)) entry[key] = server.times().resolved(base::stringOrEmpty(entry, key));
            if (!entry.contains("finishInDays")) continue;
            const int64_t days = base::leadingInteger(base::stringOrEmpty(entry, "finishInDays"));
            // With "finishInDays" of 2 the deadline is the run's hour plus 172800 seconds. This
            // replaces a "finishTime" resolved just above.
            entry["finishTime"] = std::to_string(hour + days * 86400);
            // Removed once converted, which keeps the field out of the list sent to the child and
            // gives later calls nothing to convert.
            entry.erase("finishInDays");
        }
    });
}

// The answer package made at build time, dated for this run and carrying the child's
// id: the answers were begun, submitted and sent back when the list says.
AppReply answerPackage(const std::filesystem::path& made, const base::Json& homework, const std::string& studentId) {
    namespace fs = std::filesystem;
    // A package that does not open is answered 404, as a homework without answers has none; one
    // that opens but lacks a usable description is a 500.
    auto reader = base::ZipReader::open(made);
    if (!reader) return AppReply::text(404, "no package\n");
    const std::string id = base::stringOrEmpty(homework, "assignmentId");
    auto text = (*reader)->read(id + ".json", 1 << 20);
    auto answers = text ? base::parseJson(*text) : std::nullopt;
    // The fields below are set by key, which needs an object; an array or plain value is refused
    // first.
    if (!answers || !answers->is_object()) return AppReply::text(500, "bad package\n");
    const std::string submitted = base::stringOrEmpty(homework, "beginSubmitTime");
    const std::string sentBack = base::stringOrEmpty(homework, "beginSendbackTime");
    (*answers)["studentId"] = studentId;
    for (const char* key : {"beginAnswerTime", "beginSendbackTime", "endSendbackTime"})
        (*answers)[key] = base::stringOrEmpty(homework, key);
    // The end of answering and both ends of submitting share one moment, the list's
    // "beginSubmitTime".
    for (const char* key : {"endAnswerTime", "beginSubmitTime", "endSubmitTime"}) (*answers)[key] = submitted;
    // With a submission at 1000 and a return at 2000, an item whose "isPiGai" is "1" gets 2000 and
    // the others 1000. If the return time is "0", they all get 1000.
    for (auto& question : (*answers)["answerList"])
        for (auto& item : question["answerItemList"])
            // The teacher's remark came with the homework sent back, the child's items with the submission.
            item["createTime"] = base::stringOrEmpty(item, "isPiGai") == "1" && sentBack != "0" ? sentBack : submitted;

    // The process id separates processes and the counter separates calls within one, so two
    // downloads at once do not write to the same temporary file.
    static std::atomic<unsigned> counter{0};
    const fs::path temp = fs::temp_directory_path() /
                          ("cubby-answers-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".zip");
    // Stays false when the writer cannot be created, which leads to the 500 below.
    bool written = false;
    if (auto writer = base::ZipWriter::create(temp)) {
        written = true;
        for (const auto& entry : (*reader)->entries()) {
            if (entry.isFolder) continue;
            // Only the description is replaced; other entries are copied with their names, order
            // and modification dates.
            auto bytes = entry.name == id + ".json" ? base::Result<std::string>(answers->dump())
                                                    : (*reader)->read(entry.name, 64ull << 20);
            // After one failure the `&&` chain stops adding entries, and `*bytes` is reached only
            // when the read succeeded.
            written = written && bytes && (*writer)->addBytes(entry.name, *bytes, entry.modificationDate).ok();
        }
        // Closing counts towards success, because a zip's directory is written at its end and the
        // file is unreadable without it.
        written = written && (*writer)->close().ok();
    }
    // The bytes are read into memory before the file is removed. Removal happens on success and
    // failure alike, and an error from it does not spoil the reply.
    auto bytes = written ? base::readFile(temp) : base::Result<std::string>(base::fail("not written"));
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (!bytes) return AppReply::text(500, "cannot write the package\n");
    return AppReply::bytes(std::move(*bytes), "application/zip");
}

AppReply assignList(AppServer& server, const AppRequest& request) {
    // Dating comes first so that the entries copied below hold this run's times.
    dateHomework(server);
    base::Json list = base::Json::array();
    // Each entry is taken by value, so erasing fields below leaves the stored homework intact,
    // with the "account" that later ownership checks need.
    for (auto entry : server.data().collection("homework")) {
        if (base::stringOrEmpty(entry, "account") != *request.account) continue;
        entry.erase("account");
        entry.erase("questionId");
        entry.erase("extraAttachments");
        list.push_back(std::move(entry));
    }
    return AppReply::json({{"errorCode", "0"}, {"assignList", list}}, "text/json");
}

AppReply zipFile(const std::filesystem::path& path) {
    auto bytes = base::readFile(path);
    if (!bytes) return AppReply::text(404, "no package\n");
    return AppReply::bytes(std::move(*bytes), "application/zip");
}

// Opens the uploaded zip and checks its answer description names the homework.
bool answerPackageChecks(const std::string& zip, const std::string& id) {
    // Opened from memory, so no file is written under a name taken from the upload.
    auto reader = base::ZipReader::openBytes(zip);
    if (!reader) return false;
    auto text = (*reader)->read(id + ".json", 1 << 20);
    if (!text) return false;
    auto answers = base::parseJson(*text);
    // The name inside must agree as well as the entry's own name. A package made for 1005 and sent
    // as 1003 already fails above, for want of "1003.json"; one whose entry was merely renamed
    // fails here.
    if (!answers || base::stringOrEmpty(*answers, "assignmentId") != id) return false;
    if (!base::arrayMember(*answers, "answerList").is_array()) return false;
    // Every file entry must unpack: read them all.
    for (const auto& entry : (*reader)->entries())
        if (!entry.isFolder && !(*reader)->read(entry.name, 64ull << 20)) return false;
    return true;
}

}  // namespace

std::filesystem::path HomeworkCommands::defaultPackagesDir() {
#ifdef CUBBY_HOMEWORK_PACKAGES_DIR
    return standinFolder("homework-packages", CUBBY_HOMEWORK_PACKAGES_DIR);
#else
    return standinFolder("homework-packages", "homework-packages");
#endif
}

std::optional<std::string> HomeworkCommands::submittedPackage(AppServer& server, const std::string& account,
                                                              const std::string& assignmentId) {
    std::lock_guard lock(kept().mutex);
    // A server not seen before gets an empty map here, which reads as nothing submitted.
    auto& byServer = kept().packages[&server];
    auto it = byServer.find({account, assignmentId});
    if (it == byServer.end()) return std::nullopt;
    // The bytes are copied while the lock is held, so a later submission does not change what the
    // caller has.
    return it->second;
}

void HomeworkCommands::install(AppServer& server, std::filesystem::path packages) {
    {
        // A new server may sit at the address of an earlier one, so whatever was kept under that
        // address is dropped. The braces release the lock before the handlers are registered.
        std::lock_guard lock(kept().mutex);
        kept().packages.erase(&server);
    }
    auto guarded = [&server](SessionCommands::Command command) {
        return SessionCommands::guarded(server, std::move(command));
    };
    // The list is read only as "text/json", its refusals too.
    server.handle("StudentAssignment", "getAssignList", SessionCommands::guarded(server, assignList, "text/json"));
    // Sends no package; it only confirms that the homework belongs to the child.
    server.handle("StudentAssignment", "downloadAssignQuestions", guarded([](AppServer& s, const AppRequest& r) {
                      AppReply refusal;
                      if (!homeworkOf(s, r, refusal)) return refusal;
                      return AppReply::json({{"errorCode", "0"}});
                  }));
    // The folder is captured by value because the handler outlives this call. Homework 1001 is
    // served from "1001.zip" in it.
    server.handle("StudentAssignment", "downloadQuestionZip", guarded([packages](AppServer& s, const AppRequest& r) {
                      AppReply refusal;
                      auto homework = homeworkOf(s, r, refusal);
                      if (!homework) return refusal;
                      return zipFile(packages / (base::stringOrEmpty(*homework, "assignmentId") + ".zip"));
                  }));
    server.handle("StudentAssignment", "downloadAnswerZip", guarded([packages](AppServer& s, const AppRequest& r) {
                      // Must come before `homeworkOf`, which returns a copy: dating afterwards
                      // would leave relative times in the copy that `answerPackage` reads.
                      dateHomework(s);
                      AppReply refusal;
                      auto homework = homeworkOf(s, r, refusal);
                      if (!homework) return refusal;
                      const std::string id = base::stringOrEmpty(*homework, "assignmentId");
                      // A submission is returned byte for byte as it was sent, without new dates,
                      // and takes precedence over the prepared package.
                      if (auto sent = submittedPackage(s, *r.account, id))
                          return AppReply::bytes(*sent, "application/zip");
                      // The suffix tells the answer package from the question package:
                      // "1005_a.zip" beside "1005.zip".
                      return answerPackage(packages / (id + "_a.zip"), *homework,
                                           base::stringOrEmpty(accountOf(s, r), "userId"));
                  }));
    server.handle("StudentAssignment", "submitAnswerZip", guarded([](AppServer& s, const AppRequest& r) {
                      AppReply refusal;
                      auto homework = homeworkOf(s, r, refusal);
                      if (!homework) return refusal;
                      const std::string id = base::stringOrEmpty(*homework, "assignmentId");
                      const AppRequest::File* file = r.file("uploadFile");
                      // A missing file and a failed check get one reply. Its "errorCode" stays "0"
                      // because the request itself was accepted; "resultCode" carries the verdict
                      // on the package.
                      if (!file || !answerPackageChecks(file->content, id))
                          return AppReply::json({{"errorCode", "0"}, {"resultCode", "0"}, {"msg", "bad package"}});
                      {
                          // The lock covers only the store, not the slower unpacking above. A
                          // second submission for the same homework replaces the first.
                          std::lock_guard lock(kept().mutex);
                          kept().packages[&s][{*r.account, id}] = file->content;
                      }
                      // The list gives the time of the submission back.
                      const std::string now = std::to_string(static_cast<int64_t>(base::clock().now()));
                      // Done after the package is stored, so a list that shows this submission's
                      // status has a package behind it.
                      s.data().update("homework", [&id, &now](base::Json& list) {
                          for (auto& entry : list) {
                              if (base::stringOrEmpty(entry, "assignmentId") != id) continue;
                              entry["statusId"] = "4";
                              entry["beginSubmitTime"] = now;
                              entry["endSubmitTime"] = now;
                          }
                      });
                      return AppReply::json({{"errorCode", "0"}, {"resultCode", "1"}});
                  }));
}

}  // namespace standin

// AsmDownloads: the homework package downloads of the list screen: a question
// package (reported to the server first when the homework is new), streamed with
// progress into TaskBook/<id>.zip and unpacked into TaskBook/<id>/; an answer
// package streamed into TaskBook/<id>/<id>_a.zip, unpacked into the answer folder
// and read into the answer tables (readJsonFileOfAllAns).
//
// A package is never half taken: the client keeps a download in a private file
// until it is complete, and a question package is unpacked into a staging folder
// whose entries move into place only when every entry was written, so the package
// description (whose presence means "downloaded") never appears for a broken one.
// The answer folder, which holds the parent's own answers, is left alone by a
// question package. A package's zip is deleted once unpacked; one that cannot be
// unpacked (broken, or larger than a homework can be) is deleted too, and the
// parent is told, as she is of a download that fails ("下载失败" and the reason).
//
// Owned by the list screen and by its running downloads (shared, since a download
// outlives a screen that goes away); records are shared with the list. A download
// that ends after its parent signed out lets go of its row and deletes its zip:
// nothing is unpacked into the next parent's folders or store, nor told. Main thread only: every callback of the HTTP client
// arrives there.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "frame/DataBase.h"
#include "frame/SignInGeneration.h"
#include "homework/AsmMode.h"
#include "platform/base/Result.h"
#include "platform/base/zip/ZipLimits.h"
#include "platform/net/HttpClient.h"
#include "frame/Session.h"

namespace homework {

class AsmDownloads : public std::enable_shared_from_this<AsmDownloads> {
public:
    struct Listener {
        // Bytes expected (-1 unknown) and received of a question or answer package.
        std::function<void(const std::string& id, double expected, double received)> progress;
        // A row's download state or code changed.
        std::function<void(const std::string& id)> changed;
        // An answer download holds the list inert from its start to its end.
        std::function<void(bool busy)> answersBusy;
        // The list should be asked for again (after an answer package).
        std::function<void()> reloadList;
    };

    // `session` is the list screen's.
    explicit AsmDownloads(frame::Session& session, net::HttpClient& http = net::HttpClient::shared(),
                          frame::DataBase& db = frame::DataBase::sharedDataBase());
    void setListener(Listener listener) { listener_ = std::move(listener); }

    // Starts the question package of the record; false (nothing started) when one
    // is already running for it.
    bool downloadStuAsmSubject(const std::shared_ptr<AsmMode>& record);
    void downloadAssignAnswers(const std::shared_ptr<AsmMode>& record);
    bool isDownloading(const std::string& assignmentId) const;
    size_t runningCount() const { return running_.size(); }

    // Reads TaskBook/<id>/<id>_a/<id>.json into "AnsItemList_<id>" (dropped and
    // made again) and "ExitAnsList_<id>", after moving the code one step. False
    // when there is no readable answer description (the tables stay as they were).
    static bool readJsonFileOfAllAns(const frame::Helper& parent, AsmMode& record, frame::DataBase& db);
    // Unpacks an archive into `folder` through a staging folder beside it: all
    // entries or none, within packageLimits().
    static base::Status unzipFile(const std::filesystem::path& zip, const std::filesystem::path& folder);
    // What one question or answer package may unpack to.
    static base::ZipLimits packageLimits();

private:
    frame::HeldSession session_;  // the list screen's: the session it was made in
    void report(const AsmMode& record);
    void questionArrived(const std::shared_ptr<AsmMode>& record);
    void finish(const std::string& id);
    // True when the download was started for an earlier sign-in than the current
    // one; the record is then no longer downloading.
    static bool endedLate(const frame::SignInGeneration& signIn, AsmMode& record);
    // An answer download ended: the row and the list take touches again, and after
    // a package the list is asked for again.
    void finishAnswers(const AsmMode& record, bool reload = true);

    net::HttpClient& http_;
    frame::DataBase& db_;
    Listener listener_;
    std::map<std::string, std::shared_ptr<net::HttpTask>> running_;
};

}  // namespace homework

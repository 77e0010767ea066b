// ResourceDownloads: the running downloads of library resources, one per local
// file at a time whichever screen or row asked for it. A download streams the
// server's reply into the resource's local copy (LocalCopy); the HTTP client keeps
// it in a private file beside the copy and renames it into place only when the
// reply is complete, so a failed or cut download never counts as downloaded.
//
// Progress goes to one handler, the row that shows the download now: a row that is
// filled again takes the handler over (hook), so progress follows the visible row.
// When a download ends every watching screen hears it (its rows of that resource
// change state); a failure also shows the overlay error "下载失败——" with the reason. A
// download that ends after its parent signed out is only let go: the copy stays
// where it was asked for, and no screen hears of it.
//
// Process-wide, made on first use; main thread only (the client answers there).
#pragma once

#include <cstddef>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/SaveTreasuryMode.h"
#include "frame/Session.h"

namespace net {
class HttpTask;
}

namespace library {

class ResourceDownloads {
public:
    using Progress = std::function<void(float expected, float read)>;

    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void resourceDownloadEnded(const std::string& libId, bool succeeded) = 0;
    };

    static ResourceDownloads& shared();

    // Downloads are found by the record's local copy in the given parent's folder.
    bool isRunning(const frame::Helper& parent, const TCateLibMode& record) const;
    // Starts streaming `url` into the record's local copy and marks the record as
    // downloading; false, with nothing started, when the record's name parts give
    // no local copy or a download of that file runs already.
    // The download is work of `session` (the asking screen's).
    bool start(frame::Session& session, const ResourceRef& record, const std::string& url, Progress progress);
    // Gives a running download of the record's file a new progress handler; false
    // when none runs.
    bool hook(const frame::Helper& parent, const TCateLibMode& record, Progress progress);
    // Screens that show resources hear every end (held weakly).
    void addObserver(std::weak_ptr<Observer> observer);

    size_t runningCount() const { return running_.size(); }
    // The latest figures of the record's running download (expected -1 unknown).
    std::pair<double, double> progressOf(const frame::Helper& parent, const TCateLibMode& record) const;

private:
    struct Running {
        std::string libId;
        ResourceRef record;
        std::shared_ptr<net::HttpTask> task;
        std::shared_ptr<Progress> progress;  // replaced by hook()
        double expected = -1, read = 0;
    };

    // `told`: the watching screens hear of it.
    void ended(const std::string& key, bool succeeded, bool told);
    // A reply that came in place of the file: the file goes, the parent is told why.
    void refused(frame::Session& session, const std::string& key, const std::filesystem::path& file, bool told);

    std::map<std::string, Running> running_;  // by the local copy's path
    std::vector<std::weak_ptr<Observer>> observers_;
};

}  // namespace library

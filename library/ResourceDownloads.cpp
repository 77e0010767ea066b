/*
 * Keeps one entry in running_ for each file being fetched, keyed by the path of its local copy.
 * start() adds the entry, progress callbacks update its figures, and success, refusal, failure and
 * the end of the session all pass through ended(), which removes it and tells the observers. The
 * sign-in taken at the start decides whether an end is told to anyone.
 */
#include "library/ResourceDownloads.h"

#include <system_error>

#include "frame/FrameAlerts.h"
#include "frame/SignInGeneration.h"
#include "library/LocalCopy.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "frame/Session.h"
#include "platform/net/HttpClient.h"

namespace library {
namespace {

// Two record objects with the same name parts share a key under one parent, so a row can find a
// download that another record object started.
std::optional<std::string> keyOf(const frame::Helper& parent, const TCateLibMode& record) {
    auto path = LocalCopy::path(parent, record);
    if (!path) return std::nullopt;
    return path->string();
}

}  // namespace

ResourceDownloads& ResourceDownloads::shared() {
    static ResourceDownloads downloads;
    return downloads;
}

bool ResourceDownloads::isRunning(const frame::Helper& parent, const TCateLibMode& record) const {
    auto key = keyOf(parent, record);
    return key && running_.count(*key);
}

bool ResourceDownloads::start(frame::Session& session, const ResourceRef& record, const std::string& url,
                              Progress progress) {
    if (!record) return false;
    auto target = LocalCopy::path(session.parent(), *record);
    if (!target || running_.count(target->string())) return false;
    (void)base::makePrivateFolders(target->parent_path());

    const std::string key = target->string();
    // Shared between the entry and hook(), which replaces the function inside, so the HTTP
    // callbacks need not change when another row takes over.
    auto handler = std::make_shared<Progress>(std::move(progress));
    // Set before the request is made and taken back below when no task comes of it.
    record->isDowning = true;
    // The copy is the parent's who asked for it; should she sign out before it
    // ends, the next parent's screens hear nothing of it.
    const auto signIn = frame::SignInGeneration::now();
    net::HttpCallbacks callbacks;
    callbacks.downloadProgress = signIn.guard([this, key](const net::HttpProgress& p) {
        auto it = running_.find(key);
        // Once ended() has removed the entry, late progress is dropped.
        if (it == running_.end()) return;
        it->second.expected = double(p.expected);
        it->second.read = double(p.total);
        // The figures are stored first, so progressOf() is current while the handler runs; an
        // empty std::function would throw if called, hence the test.
        if (*it->second.progress) (*it->second.progress)(float(p.expected), float(p.total));
    });
    // Captures the session as well, because refused() needs it for the relogin alert.
    callbacks.success = [this, key, signIn, held = frame::HeldSession(session),
                         file = *target](const net::HttpResponse& response) {
        // A refusal (signed in elsewhere, a resource gone) comes as the server's
        // JSON in place of the file: it is no copy of the resource.
        if (response.contentType == "application/json") {
            refused(*held, key, file, signIn.isCurrent());
            return;
        }
        ended(key, true, signIn.isCurrent());
    };
    callbacks.failure = [this, key, signIn](const net::HttpError& error) {
        // The entry is removed even after a sign-out; only the telling and the alert depend on the
        // sign-in.
        ended(key, false, signIn.isCurrent());
        if (signIn.isCurrent())
            frame::FrameAlerts::current()->showProgressError("下载失败——" + error.localizedDescription());
    };
    // Cut short by the end of her session, it ends untold.
    auto task = session.download(net::HttpClient::shared(), url, *target, std::move(callbacks),
                                 [this, key] { ended(key, false, false); });
    if (!task) {
        record->isDowning = false;
        return false;
    }
    running_[key] = Running{record->libId.value_or(""), record, task, handler};
    return true;
}

bool ResourceDownloads::hook(const frame::Helper& parent, const TCateLibMode& record, Progress progress) {
    auto key = keyOf(parent, record);
    if (!key) return false;
    auto it = running_.find(*key);
    if (it == running_.end()) return false;
    *it->second.progress = std::move(progress);
    return true;
}

// Without a running download the answer is {-1, 0}, the same pair a new entry holds before its
// first progress.
std::pair<double, double> ResourceDownloads::progressOf(const frame::Helper& parent, const TCateLibMode& record) const {
    auto key = keyOf(parent, record);
    auto it = key ? running_.find(*key) : running_.end();
    if (it == running_.end()) return {-1, 0};
    return {it->second.expected, it->second.read};
}

void ResourceDownloads::addObserver(std::weak_ptr<Observer> observer) { observers_.push_back(std::move(observer)); }

// Reads the error code out of the saved reply before deleting it. The file must be gone before
// ended() tells the screens, or LocalCopy::exists() would take the JSON for a downloaded copy. A
// reply that cannot be read or parsed leaves the code empty and gets the general error.
void ResourceDownloads::refused(frame::Session& session, const std::string& key, const std::filesystem::path& file,
                                bool told) {
    std::string code;
    if (auto text = base::readFile(file))
        if (auto reply = base::parseJson(*text)) code = base::stringOrEmpty(*reply, "errorCode");
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    ended(key, false, told);
    if (!told) return;
    if (code == "10005")
        frame::FrameAlerts::showReloginAlert(session);
    else
        frame::FrameAlerts::current()->showProgressError("下载失败");
}

// A second end for the same key finds no entry and does nothing. The entry goes before the
// observers are called, because they reload rows that ask isRunning() and would otherwise show the
// download as still going. libId is copied first, as erasing the entry destroys the original.
void ResourceDownloads::ended(const std::string& key, bool succeeded, bool told) {
    auto it = running_.find(key);
    if (it == running_.end()) return;
    const std::string libId = it->second.libId;
    it->second.record->isDowning = false;
    it->second.record->isDown = succeeded;
    running_.erase(it);
    if (!told) return;
    // Screens that have gone leave expired pointers behind, which are cleared here rather than
    // when a screen closes.
    std::erase_if(observers_, [](const std::weak_ptr<Observer>& o) { return o.expired(); });
    const auto observers = observers_;  // a screen may add another while hearing this
    for (const auto& weak : observers)
        if (auto o = weak.lock()) o->resourceDownloadEnded(libId, succeeded);
}

}  // namespace library

/*
 * Fetches one address into the cache, with a process-wide set of busy addresses keeping equal
 * downloads apart. Run claims the address and looks for the file; it either settles the result,
 * which OnExit reports, or hands the command to a download thread that reports through OnData and
 * OnResult. Both ways release the address before OnComplete, which deletes the command.
 */
#include "messaging/engine/CDownFileCommand.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "messaging/engine/CommandArgs.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/HttpTransfer.h"
#include "messaging/engine/Listeners.h"
#include "platform/base/Files.h"

namespace {

// The addresses being downloaded right now; a second download of one waits.
struct DownloadSlots {
    std::mutex lock;
    std::condition_variable freed;
    std::set<std::string> busy;
    int waiting = 0;
};

DownloadSlots& Slots() {
    static DownloadSlots* slots = new DownloadSlots();  // used by detached threads at exit
    return *slots;
}

}  // namespace

void CDownFileCommand::SetArgs(CCommandArgs* args) {
    auto* holder = dynamic_cast<CDownFileArgs*>(args);
    if (holder) {
        targetId_ = holder->targetId;
        conversationType_ = holder->conversationType;
        mediaType_ = holder->mediaType;
        url_ = holder->url;
        cacheDir_ = holder->cacheDir;
        listener_ = holder->listener;
    }
    delete args;
    // The path below uses the user id that Attach copies, so Attach must come before SetArgs.
    fileName_ = Kestwin::UrlFileName(url_);
    // An address without a file name would name the folder itself: no cache path.
    if (!fileName_.empty())
        localPath_ =
            Kestwin::MediaFilePath(cacheDir_, UserIdCopy(), conversationType_, targetId_, mediaType_, fileName_);
}

void CDownFileCommand::Execute() {
    alreadyPresent_ = false;
    if (!Start()) {
        status_ = ResultCode::kNetUnavailable;
        resultText_ = "could not start the download";
        OnComplete();
    }
}

bool CDownFileCommand::Run() {
    {
        std::unique_lock<std::mutex> guard(Slots().lock);
        ++Slots().waiting;
        // The test and the insert share one hold of the lock, so of several waiters woken for an
        // address one claims it and the others wait again.
        Slots().freed.wait(guard, [this] { return Slots().busy.count(url_) == 0; });
        --Slots().waiting;
        Slots().busy.insert(url_);
        holdsSlot_ = true;
    }
    if (localPath_.empty()) {
        status_ = ResultCode::kNetUnavailable;
        resultText_ = "no media cache path for this address";
        return true;
    }
    // Looked for only once the address is claimed, so a command that waited finds the file the
    // earlier one left.
    if (Kestwin::FileExists(localPath_.c_str())) {
        alreadyPresent_ = true;
        return true;
    }
    auto task = std::make_unique<Kestwin::CDownloadTask>();
    task->url = url_;
    task->callback = this;
    // Once this succeeds the command may already be deleted, so no member is touched after it.
    if (Kestwin::StartDownloadThread(std::move(task))) return false;  // the download thread owns the command now
    status_ = ResultCode::kNetUnavailable;
    resultText_ = "could not start the download";
    return true;
}

void CDownFileCommand::OnExit() {
    if (alreadyPresent_) {
        status_ = 0;
        resultText_ = localPath_;
    }
    ReleaseSlot();
    OnComplete();
}

void CDownFileCommand::OnProgress(int percent) {
    if (listener_) listener_->OnProgress(percent);
}

void CDownFileCommand::OnData(size_t length, const unsigned char* bytes) {
    if (localPath_.empty() || !bytes) return;
    // OnResult reads stored_, so the body must come first; without one it stays false and even
    // code 0 ends as a failure.
    stored_ = base::writeFileAtomic(localPath_, std::string_view(reinterpret_cast<const char*>(bytes), length)).ok();
}

void CDownFileCommand::OnResult(int code, const char* text) {
    if (code != 0) {
        if (!localPath_.empty() && Kestwin::FileExists(localPath_.c_str())) {
            std::error_code error;
            // The error_code form does not throw, and a failed removal does not change the result
            // reported.
            std::filesystem::remove(localPath_, error);
        }
        resultText_ = text ? text : "";
    } else if (!stored_) {
        // The body arrived but could not be kept: not a success.
        code = ResultCode::kNetUnavailable;
        resultText_ = "could not write the downloaded file";
    } else {
        resultText_ = localPath_;
    }
    status_ = code;
    ReleaseSlot();
    OnComplete();
}

void CDownFileCommand::OnComplete() {
    if (listener_) listener_->OnComplete(status_, resultText_.c_str());
    delete this;
}

void CDownFileCommand::ReleaseSlot() {
    // Makes a second call harmless: it cannot erase a claim another command has made on the
    // address since.
    if (!holdsSlot_) return;
    holdsSlot_ = false;
    {
        std::lock_guard<std::mutex> guard(Slots().lock);
        Slots().busy.erase(url_);
    }
    // Waiters for different addresses share this condition, so waking just one could pick a
    // command whose address is still busy.
    Slots().freed.notify_all();
}

int CDownFileCommand::WaitingForSlot() {
    std::lock_guard<std::mutex> guard(Slots().lock);
    return Slots().waiting;
}

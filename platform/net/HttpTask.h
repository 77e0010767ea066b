// HttpTask: the handle of one running request, shared between the caller and the
// client's network thread. Callbacks (success, failure, progress) all run on the
// main queue; after cancel() returns on the main thread none of them runs.
//
// cancel() may be called from any thread; the progress setters and getters are for
// the main thread (where the callbacks run), so a handler can be swapped while the
// transfer runs.
#pragma once
#include <atomic>
#include <mutex>

#include "platform/net/HttpRequest.h"

namespace net {

class HttpClient;

class HttpTask {
public:
    explicit HttpTask(HttpCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const { return finished_.load(); }

    void setDownloadProgress(ProgressHandler handler);
    void setUploadProgress(ProgressHandler handler);
    // The latest figures delivered on the main queue.
    HttpProgress downloadProgress() const;
    HttpProgress uploadProgress() const;

private:
    friend class HttpClient;

    // Main queue only.
    void deliverSuccess(const HttpResponse& response);
    void deliverFailure(const HttpError& error);
    void deliverDownloadProgress(const HttpProgress& progress);
    void deliverUploadProgress(const HttpProgress& progress);

    mutable std::mutex mutex_;
    HttpCallbacks callbacks_;
    HttpProgress download_;
    HttpProgress upload_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::function<void()> onCancel_;  // set by the client: tells the network thread
};

}  // namespace net

/*
 * Hands a request's outcome and progress to its callbacks. Each deliver method checks the
 * cancelled flag, takes the handler out under mutex_ and calls it after the lock is released, so a
 * handler may use the setters, the getters or cancel() on the same task without deadlock. The
 * first outcome delivered empties callbacks_ and sets finished_; later progress is then dropped
 * and a second outcome finds no handler.
 */
#include "platform/net/HttpTask.h"

namespace net {

void HttpTask::cancel() {
    // The exchange lets only the first call go on, so onCancel_ is called at most once even when
    // two threads cancel together.
    if (cancelled_.exchange(true)) return;
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tell = onCancel_;
    }
    if (tell) tell();
}

void HttpTask::setDownloadProgress(ProgressHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_.downloadProgress = std::move(handler);
}

void HttpTask::setUploadProgress(ProgressHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_.uploadProgress = std::move(handler);
}

HttpProgress HttpTask::downloadProgress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return download_;
}

HttpProgress HttpTask::uploadProgress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return upload_;
}

void HttpTask::deliverSuccess(const HttpResponse& response) {
    if (cancelled_.load()) return;
    SuccessHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = std::move(callbacks_.success);
        callbacks_ = {};  // a finished task keeps nothing its callers captured
    }
    // Set before the handler runs, so isFinished() is already true inside it.
    finished_.store(true);
    if (handler) handler(response);
}

void HttpTask::deliverFailure(const HttpError& error) {
    if (cancelled_.load()) return;
    FailureHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = std::move(callbacks_.failure);
        callbacks_ = {};
    }
    finished_.store(true);
    if (handler) handler(error);
}

void HttpTask::deliverDownloadProgress(const HttpProgress& progress) {
    if (cancelled_.load() || finished_.load()) return;
    ProgressHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        download_ = progress;
        // Copied, not moved, since more reports may follow; the copy also stays alive if the
        // handler replaces itself while running.
        handler = callbacks_.downloadProgress;
    }
    if (handler) handler(progress);
}

void HttpTask::deliverUploadProgress(const HttpProgress& progress) {
    if (cancelled_.load() || finished_.load()) return;
    ProgressHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        upload_ = progress;
        handler = callbacks_.uploadProgress;
    }
    if (handler) handler(progress);
}

}  // namespace net

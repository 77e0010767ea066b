/*
 * Turns a page's token request into a reply, choosing between the stored verdict, a question to
 * the data source and a prompt on the page. Paths that may proceed meet in
 * getUserDetailInfoAndUploadForCallbackId, which chains two asynchronous steps, fetching the
 * details and then uploading them, and replies through answer. The callback id travels inside the
 * lambdas, so requests share no state in the handler but the weak delegate. The handler must be
 * owned by a shared_ptr, because weak_from_this supplies the pointer that later steps lock.
 */
#include "messaging/publicservice/KWJSPublicServiceEnableHandler.h"

#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWJSONConverter.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Json.h"
#include "platform/base/UserDefaults.h"

namespace {

// Type 8 with id "abc" gives "8abc". The same string keys the consent record and names the upload,
// so a change of form would lose the verdicts already stored.
std::string accountKey(KWPublicServiceWebViewDelegate& d) {
    return std::to_string(d.getPublicServiceType()) + d.getPublicServiceId();
}

// A missing entry, or one that is no object, becomes an empty object, so callers can look up and
// assign keys without checking. The result is a copy: changes count only once they are stored
// again.
base::Json authorizationRecord() {
    auto record = base::UserDefaults::standard().dictionary(KWJSPublicServiceEnableHandler::kAuthorizationKey);
    return record && record->is_object() ? *record : base::Json::object();
}

// Runs `work` on the main queue with the handler, if it is still there.
template <class Work>
void onMain(std::weak_ptr<KWJSPublicServiceEnableHandler> weak, Work work) {
    // The lock is taken on the main queue, not on the calling thread, and `self` keeps the handler
    // alive until `work` returns.
    base::DispatchQueue::main()->async([weak, work = std::move(work)]() mutable {
        if (auto self = weak.lock()) work(*self);
    });
}

}  // namespace

void KWJSPublicServiceEnableHandler::getToken(const KWJSCallbackId& callbackId) {
    auto d = delegate.lock();
    if (!d) return;
    // Computed before the asynchronous steps and carried along, so the verdict is filed under the
    // account that asked.
    std::string key = accountKey(*d);
    const base::Json record = authorizationRecord();
    const base::Json* verdict = base::member(record, key);
    // 0 stands for no stored verdict and lets the request go on to the data source.
    long long said = verdict ? base::intValue(*verdict) : 0;
    if (said == kAgreed) {
        getUserDetailInfoAndUploadForCallbackId(callbackId);
        return;
    }
    // Any stored value other than 0 and kAgreed counts as a refusal. This reply carries a code and
    // a message, while a refusal given just now at the prompt gets the bare status.
    if (said != 0) {
        answer(callbackId, {{"status", "error"}, {"data", {{"code", -1}, {"msg", "用户不同意"}}}});
        return;
    }
    auto source = KWIMClient::sharedKWIMClient()->publicServiceDataSource();
    // A source that doesn't offer the question counts as needing no consent.
    if (!source || !source->respondsToIsNeedAuthorization()) {
        getUserDetailInfoAndUploadForCallbackId(callbackId);
        return;
    }
    std::weak_ptr<KWJSPublicServiceEnableHandler> weak = weak_from_this();
    source->isNeedAuthorizationForPublicServiceType(
        d->getPublicServiceType(), d->getPublicServiceId(), d->getPublicServiceName(),
        [weak, callbackId, key](bool needed) {
            onMain(weak, [callbackId, key, needed](KWJSPublicServiceEnableHandler& self) {
                // "Not needed" isn't written to the record, so the next request puts the question
                // to the source again.
                if (!needed) {
                    self.getUserDetailInfoAndUploadForCallbackId(callbackId);
                    return;
                }
                // Locked anew instead of captured, so an open question doesn't keep the page
                // alive.
                auto d = self.delegate.lock();
                if (!d) return;
                std::weak_ptr<KWJSPublicServiceEnableHandler> again = self.weak_from_this();
                d->presentAuthorizationViewControllerWithResult([again, callbackId, key](bool agreed) {
                    auto self = again.lock();
                    if (!self) return;
                    // Stored before the upload starts: if that fails, the next request goes
                    // straight to the upload without a second prompt.
                    self->remember(key, agreed ? kAgreed : kRefused);
                    if (agreed)
                        self->getUserDetailInfoAndUploadForCallbackId(callbackId);
                    else
                        self->answer(callbackId, {{"status", "error"}});
                });
            });
        });
}

void KWJSPublicServiceEnableHandler::getUserDetailInfoAndUploadForCallbackId(const KWJSCallbackId& callbackId) {
    auto d = delegate.lock();
    auto client = KWIMClient::sharedKWIMClient();
    auto source = client->publicServiceDataSource();
    if (!d || !source) return;
    std::string name = accountKey(*d);
    std::weak_ptr<KWJSPublicServiceEnableHandler> weak = weak_from_this();
    source->getCurrentUserDetailInfoWithCompletion([weak, callbackId, name, client](std::optional<base::Json> details) {
        // Absent details and a conversion without a result both leave `data` empty and share one
        // error reply.
        std::optional<std::string> data;
        if (details) data = KWJSONConverter::createJSONStringFromData(*details);
        if (!data) {
            onMain(weak, [callbackId](KWJSPublicServiceEnableHandler& self) {
                self.answer(callbackId, {{"status", "error"}});
            });
            return;
        }
        // Started on whatever thread delivered the details, since it touches no handler state. The
        // handler is looked up again only when the result is to be reported.
        client->uploadUserInfoWithName(
            name, data,
            [weak, callbackId](const std::string& token) {
                onMain(weak, [callbackId, token](KWJSPublicServiceEnableHandler& self) {
                    self.answer(callbackId, {{"status", "success"}, {"data", {{"token", token}}}});
                });
            },
            [weak, callbackId](int, const std::string&) {
                onMain(weak, [callbackId](KWJSPublicServiceEnableHandler& self) {
                    self.answer(callbackId, {{"status", "error"}});
                });
            });
    });
}

void KWJSPublicServiceEnableHandler::answer(const KWJSCallbackId& callbackId, const base::Json& result) {
    if (auto d = delegate.lock()) d->sendResultEventWithCallbackId(callbackId, result, true);
}

void KWJSPublicServiceEnableHandler::remember(const std::string& key, int verdict) {
    // The whole dictionary is read, changed and written back, which keeps the other accounts:
    // {"8abc": 1} plus a refusal for "7xyz" becomes {"8abc": 1, "7xyz": 2}. Read and write are
    // separate steps, so calls belong on one thread.
    base::Json record = authorizationRecord();
    record[key] = verdict;
    auto& defaults = base::UserDefaults::standard();
    defaults.set(kAuthorizationKey, std::move(record));
    defaults.synchronize();
}

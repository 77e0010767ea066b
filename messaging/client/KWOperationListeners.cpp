/*
 * Adapts the engine's callbacks to the blocks that callers pass in. Each listener is used once:
 * the callback runs the matching block, if set, and then deletes the listener, so it must be
 * created with new and not be touched after its callback. Creating or changing a discussion takes
 * a second step, a fetch on the client's discussion queue, before the caller hears of success.
 * Clients are held weakly, so a pending operation does not keep one alive.
 */
#include "messaging/client/KWOperationListeners.h"

#include "messaging/client/KWListeners.h"
#include "messaging/store/CUserRecord.h"
#include "messaging/store/KWStore.h"
#include "platform/base/DispatchQueue.h"

namespace {

// Fetches a discussion from the server for an adapter that answers with it, for the
// user whose operation it follows (`owner`, signed in when it started): once another
// user has signed in, the error block hears 30011.
void fetchOnDiscussionQueue(std::weak_ptr<KWIMClient> weak, std::string owner, std::string id,
                            KWDiscussionBlock success, KWIMClient::ErrorBlock error) {
    // When the client is gone, the function returns without calling either block.
    auto client = weak.lock();
    if (!client) return;
    // Everything is captured by value, because the listener that started the fetch deletes itself
    // as soon as this function returns. The client is locked again inside, since it may go away
    // while the work is queued.
    client->discussionQueue()->async([weak, id, success, error, owner] {
        if (auto c = weak.lock())
            c->engine().getDiscussion(id.c_str(), 2, owner.c_str(), new KWDiscussionInfoListener(success, error));
    });
}

}  // namespace

std::string signedInAs(const std::weak_ptr<KWIMClient>& client) {
    const auto c = client.lock();
    const auto user = c ? c->currentUserInfo() : nullptr;
    // Gives "" when the client is gone, nobody is signed in or the user has no id. Taken when an
    // operation starts, it is the owner later handed to the fetch.
    return user && user->userId ? *user->userId : std::string();
}

void KWOperationAckListener::OnPublishAck(int status) {
    if (status == 0) {
        if (success_) success_();
    } else if (error_) {
        error_(status);
    }
    delete this;
}

void KWOperateDiscussionListener::OnPublishAck(int status) {
    // The watch hears the raw status first, for success and failure alike, and before any fetch
    // starts.
    if (auto client = client_.lock())
        client->notifyWatch(
            [&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitDiscussionOperationCompletion(operation_, status); });
    if (status != 0) {
        // A failure ends here with the engine's status and no fetch.
        if (error_) error_(status);
    } else if (operation_ == 102) {
        // Operation 102 ends with its own block and no fetch; the other operations fetch the
        // discussion so that success_ receives its state after the change.
        if (quitSuccess_) quitSuccess_();
    } else {
        fetchOnDiscussionQueue(client_, owner_, discussionId_, success_, error_);
    }
    delete this;
}

void KWCreateDiscussionListener::OnSuccess(const char* discussionId) {
    std::string id = discussionId ? discussionId : "";
    // Copied to locals because this listener is deleted below, before the fetch answers; the
    // lambdas must not capture this.
    auto weak = client_;
    auto success = success_;
    auto error = error_;
    fetchOnDiscussionQueue(
        client_, owner_, id,
        [weak, id, success](std::shared_ptr<KWDiscussion> discussion) {
            // The caller's block runs before the watch is told, and the watch gets only the id, so
            // moving the discussion away is fine.
            if (success) success(std::move(discussion));
            if (auto c = weak.lock())
                c->notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitCreateDiscussionSuccess(id); });
        },
        [weak, error](int code) {
            // A discussion that was created but could not be fetched is reported as a creation
            // error, to the caller and to the watch.
            if (error) error(code);
            if (auto c = weak.lock())
                c->notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitCreateDiscussionError(code); });
        });
    delete this;
}

void KWCreateDiscussionListener::OnError(int code) {
    if (error_) error_(code);
    if (auto c = client_.lock())
        c->notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitCreateDiscussionError(code); });
    delete this;
}

void KWUserInfoOutputListener::OnUserInfo(const char* userId, const char* name, const char* portrait) {
    // Keeps null and "" apart: null becomes an absent value, "" a present, empty one.
    auto opt = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
    if (success_) success_(std::make_shared<KWUserInfo>(opt(userId), opt(name), opt(portrait)));
    delete this;
}

void KWUserInfoOutputListener::OnError(int code) {
    if (error_) error_(code);
    delete this;
}

void KWBizAckListener::OnBizAck(int code, int value) {
    if (code != 0) {
        if (error_) error_(code);
    } else if (success_) {
        // With notificationsOn_ the value is inverted: 0 becomes 1, and anything else becomes 0.
        // Otherwise it is passed on unchanged.
        success_(notificationsOn_ ? (value == 0 ? 1 : 0) : value);
    }
    delete this;
}

void KWBlacklistInfoListener::OnBlacklist(const char* ids) {
    std::optional<std::vector<std::string>> list;
    // Null text gives the success block an absent list, which differs from a list with no entries.
    if (ids) list = splitLines(ids);
    if (success_) success_(std::move(list));
    delete this;
}

void KWBlacklistInfoListener::OnError(int code) {
    if (error_) error_(code);
    delete this;
}

void KWPushSettingOperationListener::OnPushSetting(const char* startTime, int spanMinutes) {
    // A null start time is passed on as absent, still as a success and with the span.
    if (success_) success_(startTime ? std::optional<std::string>(startTime) : std::nullopt, spanMinutes);
    delete this;
}

void KWPushSettingOperationListener::OnError(int code) {
    if (error_) error_(code);
    delete this;
}

void KWPublicServiceSearchListener::OnAccounts(const CUserRecord* records, int count) {
    std::vector<std::shared_ptr<KWPublicServiceProfile>> out;
    // A null array is treated as no results whatever count says, so success_ gets an empty list.
    for (int i = 0; records && i < count; ++i) out.push_back(profileFromRecord(records[i]));
    if (success_) success_(std::move(out));
    delete this;
}

void KWPublicServiceSearchListener::OnError(int code) {
    if (error_) error_(code);
    delete this;
}

void KWGetUserDataListener::OnSuccess(const char* text) {
    if (success_) {
        // No text counts as success with nothing stored, not as an error; other text is decoded
        // first.
        if (!text)
            success_(std::nullopt);
        else
            success_(KWUserData::decodeWithJsonString(std::string(text)));
    }
    delete this;
}

void KWGetUserDataListener::OnError(int code) {
    if (error_) error_(code);
    delete this;
}

void KWUploadUserInfoResultListener::OnToken(int code, const char* text) {
    if (code == 0 && text) {
        if (success_) success_(text);
    } else if (error_) {
        error_(code, "");
    }
    delete this;
}

// KWWatchKitStatusDelegate: an optional observer of the facade's events (connection
// statuses, sends and their outcome, upload progress, received messages, changes to
// stored messages and conversations, discussion operations). Every method is optional:
// the defaults do nothing, which is how a delegate that does not answer a message
// behaves. The facade retains the one it is given (KWIMClient::setWatchKitStatusDelegate);
// the application sets one that keeps its window's unread count.
//
// Threads: each event arrives on the thread of the facade code that raises it: the
// main thread for calls and connection statuses, the engine's channel or transfer
// thread for send completions, upload progress and received messages, the discussion
// queue or channel thread for discussion results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/JsonFwd.h"

class KWMessage;

class KWWatchKitStatusDelegate {
public:
    virtual ~KWWatchKitStatusDelegate() = default;
    virtual void notifyWatchKitConnectionStatusChanged(int /*status*/) {}
    virtual void notifyWatchKitSendMessage(std::shared_ptr<KWMessage> /*message*/) {}
    virtual void notifyWatchKitSendMessageCompletion(int64_t /*messageId*/, int /*status*/) {}
    virtual void notifyWatchKitUploadFileProgress(int /*progress*/, int64_t /*messageId*/) {}
    virtual void notifyWatchKitReceivedMessage(std::shared_ptr<KWMessage> /*message*/) {}
    virtual void notifyWatchKitDeleteMessages(const base::Json& /*messageIds*/) {}
    virtual void notifyWatchKitClearMessages(uint32_t /*type*/, const std::string& /*targetId*/) {}
    virtual void notifyWatchKitClearUnReadStatus(uint32_t /*type*/, const std::string& /*targetId*/) {}
    virtual void notifyWatchKitClearConversations(const base::Json& /*types*/) {}
    // A conversation and its messages left the store: deleted from the list, or a
    // public service unfollowed (on the thread its acknowledgement came on).
    virtual void notifyWatchKitRemoveConversation(uint32_t /*type*/, const std::string& /*targetId*/) {}
    virtual void notifyWatchKitCreateDiscussion(const std::string& /*name*/,
                                                const std::vector<std::string>& /*userIdList*/) {}
    virtual void notifyWatchKitCreateDiscussionSuccess(const std::string& /*discussionId*/) {}
    virtual void notifyWatchKitCreateDiscussionError(int /*code*/) {}
    virtual void notifyWatchKitAddMemberToDiscussion(const std::string& /*discussionId*/,
                                                     const std::vector<std::string>& /*userIdList*/) {}
    virtual void notifyWatchKitRemoveMemberFromDiscussion(const std::string& /*discussionId*/,
                                                          const std::string& /*userId*/) {}
    virtual void notifyWatchKitQuitDiscussion(const std::string& /*discussionId*/) {}
    virtual void notifyWatchKitDiscussionOperationCompletion(int /*operation*/, int /*status*/) {}
};

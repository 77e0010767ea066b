// The listener adapters: the engine reports through the listener interfaces it
// defines; each adapter turns one report into the caller's blocks with the client
// library's objects. An adapter made for one request deletes itself at the end of
// its final callback (whether or not blocks were given); the receive, status,
// environment and navigation adapters live as long as the process.
//
// Threads: the adapters run their blocks on the thread the engine reports on (the
// channel thread; the delivery thread for received messages; a transfer thread for
// media), except: the connect acknowledgement
// and status adapters continue on the main queue (and the facade runs the connect
// blocks on a global queue), and discussion results continue on the facade's
// discussion queue. Kept together because they are small and share the record
// conversions.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client/KWDiscussion.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWMessage.h"
#include "messaging/engine/Listeners.h"

class KWRealTimeLocationService;
struct CDiscussionRecord;

std::shared_ptr<KWDiscussion> discussionFromRecord(const CDiscussionRecord& record);
// The non-empty lines of a text (the engine joins id lists with line feeds).
std::vector<std::string> splitLines(const std::string& text);

class KWReceiveMessageListener : public MessageListener {
public:
    explicit KWReceiveMessageListener(std::weak_ptr<KWIMClient> client) : client_(std::move(client)) {}
    void OnReceived(const CMessageRecord* message, int left) override;
    // A message made here (location sharing), delivered as if received; stored first
    // when `save`. Runs on the caller's thread.
    void PostReceivedMessage(std::shared_ptr<KWMessage> message, bool save);

    void setDelegate(std::weak_ptr<KWIMClientReceiveMessageDelegate> delegate, std::shared_ptr<void> object);
    void setLocationService(std::shared_ptr<KWRealTimeLocationService> service);
    void setClient(std::weak_ptr<KWIMClient> client);
    // The chat session the connection is for: what it receives is her parent's, and is
    // written (a discussion's change, a receipt, a message stored) into her store only.
    void setChat(std::shared_ptr<KWChatSession> chat);

private:
    void deliver(const std::shared_ptr<KWMessage>& message, int left);
    std::mutex mutex_;
    std::weak_ptr<KWIMClient> client_;
    std::shared_ptr<KWChatSession> chat_;
    std::weak_ptr<KWIMClientReceiveMessageDelegate> delegate_;
    std::shared_ptr<void> object_;
    std::shared_ptr<KWRealTimeLocationService> locationService_;
};

class KWConnectAckListener : public ConnectAckListener {
public:
    KWConnectAckListener(std::weak_ptr<KWIMClient> client, KWIMClient::SuccessBlock success,
                         KWIMClient::ErrorBlock error, KWIMClient::VoidBlock tokenIncorrect)
        : client_(std::move(client)),
          success_(std::move(success)),
          error_(std::move(error)),
          tokenIncorrect_(std::move(tokenIncorrect)) {}
    void OnConnectResult(int code, const char* userId) override;

private:
    std::weak_ptr<KWIMClient> client_;
    KWIMClient::SuccessBlock success_;
    KWIMClient::ErrorBlock error_;
    KWIMClient::VoidBlock tokenIncorrect_;
};

class KWConnectionStatusChangeListener : public ExceptionListener {
public:
    explicit KWConnectionStatusChangeListener(std::weak_ptr<KWIMClient> client) : client_(std::move(client)) {}
    void OnException(int code, const char* text) override;
    void setClient(std::weak_ptr<KWIMClient> client);

private:
    std::mutex mutex_;
    std::weak_ptr<KWIMClient> client_;
};

class KWEnvironmentChangeNotifyListener : public EnvironmentChangeNotifyListener {
public:
    using Completion = std::function<void(int, std::optional<std::string>)>;
    void setCompletion(Completion completion);
    void OnEnvironmentChanged(int code, const char* text) override;

private:
    std::mutex mutex_;
    Completion completion_;
};

class KWNaviDataListener : public NaviDataListener {
public:
    void OnNaviData(const char* text) override;
};

class KWSendMessageListener : public PublishAckListener {
public:
    KWSendMessageListener(std::weak_ptr<KWIMClient> client, std::shared_ptr<KWMessage> message,
                          KWIMClient::SendSuccess success, KWIMClient::SendError error)
        : client_(std::move(client)),
          message_(std::move(message)),
          success_(std::move(success)),
          error_(std::move(error)) {}
    void OnPublishAck(int status) override;

private:
    std::weak_ptr<KWIMClient> client_;
    std::shared_ptr<KWMessage> message_;
    KWIMClient::SendSuccess success_;
    KWIMClient::SendError error_;
};

class KWUploadFileListener : public ImageListener {
public:
    // `chat`: the session of the user whose store holds the message; the picture is
    // published only while that user is signed in. `place`: the message's place in its conversation's
    // image line; the picture is published in its turn (KWImageSendOrder).
    KWUploadFileListener(std::weak_ptr<KWIMClient> client, std::shared_ptr<KWChatSession> chat,
                         std::shared_ptr<KWMessage> message, std::optional<std::string> pushText,
                         std::optional<std::string> pushData, KWIMClient::Progress progress,
                         KWIMClient::SendSuccess success, KWIMClient::SendError error, KWImageSendOrder::Place place)
        : client_(std::move(client)),
          owner_(KWChatSession::ownerOf(chat)),
          chat_(std::move(chat)),
          message_(std::move(message)),
          pushText_(std::move(pushText)),
          pushData_(std::move(pushData)),
          progress_(std::move(progress)),
          success_(std::move(success)),
          error_(std::move(error)),
          place_(std::move(place)) {}
    void OnProgress(int percent) override;
    void OnComplete(int code, const char* url) override;
    // For a caller who uploads the picture itself: a status listener whose blocks
    // report to this adapter (the first success or error completes it; a code of 0
    // counts as -1). The listener's blocks own the adapter: once the caller has let
    // go of all of them without a verdict, the upload ends as failed (-1).
    std::shared_ptr<KWUploadImageStatusListener> forwardCallerUpload();

private:
    std::weak_ptr<KWIMClient> client_;
    std::string owner_;
    std::shared_ptr<KWChatSession> chat_;
    std::shared_ptr<KWMessage> message_;
    std::optional<std::string> pushText_, pushData_;
    KWIMClient::Progress progress_;
    KWIMClient::SendSuccess success_;
    KWIMClient::SendError error_;
    KWImageSendOrder::Place place_;
};

class KWDownFileListener : public ImageListener {
public:
    KWDownFileListener(std::function<void(int)> progress, std::function<void(const std::string&)> success,
                       KWIMClient::ErrorBlock error)
        : progress_(std::move(progress)), success_(std::move(success)), error_(std::move(error)) {}
    void OnProgress(int percent) override;
    void OnComplete(int code, const char* path) override;

private:
    std::function<void(int)> progress_;
    std::function<void(const std::string&)> success_;
    KWIMClient::ErrorBlock error_;
};

class KWHistoryMessageListener : public HistoryMessageListener {
public:
    explicit KWHistoryMessageListener(std::function<void(std::vector<std::shared_ptr<KWMessage>>)> result)
        : result_(std::move(result)) {}
    void OnHistory(const CMessageRecord* records, int count) override;
    // A failed request calls no block (there is none for errors); the listener goes.
    void OnDropped() override { delete this; }

private:
    std::function<void(std::vector<std::shared_ptr<KWMessage>>)> result_;
};

class KWDiscussionInfoListener : public DiscussionInfoListener {
public:
    KWDiscussionInfoListener(std::function<void(std::shared_ptr<KWDiscussion>)> success, KWIMClient::ErrorBlock error)
        : success_(std::move(success)), error_(std::move(error)) {}
    void OnDiscussionInfo(const CDiscussionRecord* record, int count) override;
    void OnError(int code) override;

private:
    std::function<void(std::shared_ptr<KWDiscussion>)> success_;
    KWIMClient::ErrorBlock error_;
};

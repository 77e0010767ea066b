// The message commands: sending one message (PUBLISH on its message topic), pulling
// the user's new messages ("pullMsg"), pulling the joined chat room's messages
// ("chrmPull"), fetching a conversation's older messages from the server (the
// "qry?Msg" topics) and telling the server about a new conversation ("addRelation").
// Each follows CCommand: launched, answered once on the channel thread, self-deleting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "messaging/engine/CCommand.h"
#include "messaging/engine/Listeners.h"

// Its owner (the launcher's) is the user whose store the message was saved in: its
// result is written into that store only, whoever is signed in when the answer comes.
class CMessageCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string targetId_;
    std::string topic_;
    int qos_ = 1;
    int32_t conversationType_ = 0;
    std::string objectName_;
    std::string content_;
    std::string pushText_;
    std::string pushData_;
    int flags_ = 0;
    int64_t messageId_ = 0;
    PublishAckListener* listener_ = nullptr;
};

// Takes no holder. The engine sets its sync-running flag before launching it; it is
// cleared once the reply's messages are delivered.
class CSyncMessageCommand : public CCommand {
public:
    uint32_t MaxReplyLength() const override { return kMessagesReply; }
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    // The reply's messages were handed over for delivery, which ends the pull.
    bool handedOver_ = false;
};

// Cancellable: joining or leaving a room cancels the pulls in flight, whose replies are
// then dropped (the flag is read between records, also by the delivery that may
// outlive the command).
class CChatMessageCommand : public CCommand {
public:
    uint32_t MaxReplyLength() const override { return kMessagesReply; }
    void Cancel() override { cancelled_->store(true); }
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

    bool Cancelled() const { return cancelled_->load(); }

private:
    int64_t syncTime_ = 0;
    int32_t count_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

class CHistoryCommand : public CCommand {
public:
    uint32_t MaxReplyLength() const override { return kMessagesReply; }
    // The history topic of a conversation type.
    static const char* TopicFor(int32_t conversationType);

    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string targetId_;
    int32_t conversationType_ = 0;
    int64_t recordTime_ = 0;
    int count_ = 0;
    std::string currentUserId_;
    HistoryMessageListener* listener_ = nullptr;
};

// No listener: the server's answer is not used.
class CAddRelationCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string targetId_;
    int32_t conversationType_ = 0;
};

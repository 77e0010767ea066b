// The account commands: user profile, blacklist, per-conversation push blocking, the
// daily quiet period, following, pulling and searching public services, and small
// user data kept on the server. Each sends one QUERY, updates the store's copy where
// it keeps one (profiles, push blocking, followed services) and reports to the
// caller's listener. Each follows CCommand: launched, answered on the channel thread,
// self-deleting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messaging/engine/CCommand.h"
#include "messaging/store/CUserRecord.h"
#include "messaging/engine/Listeners.h"

class CUserInfoCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string targetUserId_;
    int category_ = 1;
    UserInfoListener* listener_ = nullptr;
    std::string replyId_, replyName_, replyPortrait_;
};

// "addBlack" or "rmBlack".
class CBlacklistCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

protected:
    explicit CBlacklistCommand(const char* topic) : topic_(topic) {}

private:
    const char* topic_;
    std::string blockedUserId_;
    PublishAckListener* listener_ = nullptr;
};

class CAddBlacklistCommand : public CBlacklistCommand {
public:
    CAddBlacklistCommand() : CBlacklistCommand("addBlack") {}
};

class CRemoveBlacklistCommand : public CBlacklistCommand {
public:
    CRemoveBlacklistCommand() : CBlacklistCommand("rmBlack") {}
};

class CBlacklistStatusCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string blockedUserId_;
    BizAckListener* listener_ = nullptr;
};

class CBlacklistInfoCommand : public CCommand {
public:
    uint32_t MaxReplyLength() const override { return kListReply; }
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    BlacklistInfoListener* listener_ = nullptr;
    std::string ids_;
};

// Operation codes 0 to 5 (see CBlockPushArgs::OperationFor); the topic follows the code.
class CBlockPushCommand : public CCommand {
public:
    static const char* TopicFor(int operation);

    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    int operation_ = -1;
    std::string targetId_;
    int32_t conversationType_ = 0;
    std::string topic_;
    BizAckListener* listener_ = nullptr;
};

class CAddPushSettingCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string startTime_;
    int spanMinutes_ = 0;
    PublishAckListener* listener_ = nullptr;
};

class CRemovePushSettingCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    PublishAckListener* listener_ = nullptr;
};

class CQueryPushSettingCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    PushSettingListener* listener_ = nullptr;
    std::string startTime_;
    int spanMinutes_ = 0;
};

class CSubscribeCommand : public CCommand {
public:
    uint32_t MaxReplyLength() const override { return kRecordReply; }
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string serviceId_;
    int32_t conversationType_ = 0;
    bool follow_ = false;
    std::string topic_;
    PublishAckListener* listener_ = nullptr;
};

// Pulls the followed public services ("pullMp"); takes no holder.
class CAccountCommand : public CCommand {
public:
    uint32_t MaxReplyLength() const override { return kListReply; }
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;
};

class CSearchAccountCommand : public CCommand {
public:
    uint32_t MaxReplyLength() const override { return kListReply; }
    // The "nothing" code of a search: by service kind and search type.
    static int SearchCode(int kind, int searchType);

    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string text_;
    int kind_ = 0;
    int searchType_ = 0;
    AccountListener* listener_ = nullptr;
};

class CUploadUserDataCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string data_;
    PublishAckListener* listener_ = nullptr;
};

class CDownloadUserDataCommand : public CCommand {
public:
    uint32_t MaxReplyLength() const override { return kRecordReply; }
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    CreateDiscussionListener* listener_ = nullptr;
    std::string data_;
};

// Mode 0: "ssoToken" with the first text; any other mode: "upUExt" with both texts.
class CUploadUserInfoCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string first_;
    std::string second_;
    int mode_ = 0;
    TokenListener* listener_ = nullptr;
    std::string reply_;
};

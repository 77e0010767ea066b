// The group, discussion and chat-room commands. Each sends one QUERY (two for the
// create-then-invite and the group-list upload, on the same object), keeps the store
// in step when the server accepts and reports to the caller's listener. Each follows
// CCommand: launched, answered on the channel thread, self-deleting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messaging/engine/CCommand.h"
#include "messaging/store/CDiscussionRecord.h"
#include "messaging/store/CGroupRecord.h"
#include "messaging/engine/Listeners.h"

class CDiscussionInfoCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string discussionId_;
    DiscussionInfoListener* listener_ = nullptr;
    CDiscussionRecord record_;
};

class CCreateInviteDiscussionCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string name_;
    std::vector<std::string> userIds_;
    CreateDiscussionListener* listener_ = nullptr;
    std::string newId_;
    bool gotId_ = false;
    int phase_ = 0;
};

class CInviteMemberDiscussionCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string discussionId_;
    std::vector<std::string> userIds_;
    PublishAckListener* listener_ = nullptr;
};

class CQuitDiscussionCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string discussionId_;
    PublishAckListener* listener_ = nullptr;
};

class CRenameDiscussionCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string discussionId_;
    std::string name_;
    PublishAckListener* listener_ = nullptr;
};

class CRemoveMemberDiscussionCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string discussionId_;
    std::string memberId_;
    PublishAckListener* listener_ = nullptr;
};

class CInviteStatusDiscussionCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string discussionId_;
    int inviteStatus_ = 0;
    PublishAckListener* listener_ = nullptr;
};

// Phase 0 compares the MD5 of the sorted group ids with the server's ("uGcmpr"); only
// a mismatch uploads the list ("pGrps") and replaces the stored groups.
class CSyncGroupCommand : public CCommand {
public:
    static std::string GroupHash(const std::vector<CGroupRecord>& groups);

    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::vector<CGroupRecord> groups_;
    PublishAckListener* listener_ = nullptr;
    bool hashMatches_ = false;
    int phase_ = 0;
};

class CJoinGroupCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::vector<CGroupRecord> groups_;
    PublishAckListener* listener_ = nullptr;
};

class CQuitGroupCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::vector<CGroupRecord> groups_;
    PublishAckListener* listener_ = nullptr;
};

// Clears the room's local conversation before asking; on success becomes the current
// room, cancels older room pulls and pulls the requested number of recent messages.
class CJoinChatRoomCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string roomId_;
    int count_ = 0;
    PublishAckListener* listener_ = nullptr;
};

class CQuitChatRoomCommand : public CCommand {
public:
    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

private:
    std::string roomId_;
    PublishAckListener* listener_ = nullptr;
};

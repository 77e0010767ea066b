// The argument holders of the commands. A launcher fills one, the command's SetArgs
// copies its fields and deletes it. Texts given as null are kept as empty texts; user
// lists keep each user record's id text only, group lists keep whole group records,
// sorted by id byte by byte. Plain values, used by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messaging/engine/CCommand.h"
#include "messaging/store/CGroupRecord.h"
#include "messaging/engine/Listeners.h"

// Null reads as the empty text.
inline std::string ArgText(const char* text) { return text ? std::string(text) : std::string(); }

// The send topic of a message and its QoS level: the base topic by conversation type,
// then the suffix by transfer type.
struct MessageTopic {
    std::string topic;
    int qos = 1;
};
MessageTopic MessageTopicFor(int32_t conversationType, int transferType);

class CMessageArgs : public CCommandArgs {
public:
    CMessageArgs(const char* targetId, int32_t conversationType, int transferType, const char* objectName,
                 const char* content, const char* pushText, const char* pushData, int64_t messageId, int flags,
                 PublishAckListener* listener);
    std::string targetId;
    int32_t conversationType = 0;
    std::string topic;
    int qos = 1;
    std::string objectName;
    std::string content;
    std::string pushText;
    std::string pushData;
    int64_t messageId = 0;
    int flags = 0;
    PublishAckListener* listener = nullptr;
};

class CUserInfoArgs : public CCommandArgs {
public:
    std::string userId;
    int category = 1;
    UserInfoListener* listener = nullptr;
};

class CDiscussionInfoArgs : public CCommandArgs {
public:
    std::string discussionId;
    DiscussionInfoListener* listener = nullptr;
};

class CCreateInviteDiscussionArgs : public CCommandArgs {
public:
    std::string name;
    std::vector<std::string> userIds;
    CreateDiscussionListener* listener = nullptr;
};

class CInviteMemberDiscussionArgs : public CCommandArgs {
public:
    std::string discussionId;
    std::vector<std::string> userIds;
    PublishAckListener* listener = nullptr;
};

class CQuitDiscussionArgs : public CCommandArgs {
public:
    std::string discussionId;
    PublishAckListener* listener = nullptr;
};

class CRenameDiscussionArgs : public CCommandArgs {
public:
    std::string discussionId;
    std::string name;
    PublishAckListener* listener = nullptr;
};

class CRemoveMemberDiscussionArgs : public CCommandArgs {
public:
    std::string discussionId;
    std::string userId;
    PublishAckListener* listener = nullptr;
};

class CInviteStatusDiscussionArgs : public CCommandArgs {
public:
    std::string discussionId;
    int status = 0;
    PublishAckListener* listener = nullptr;
};

class CGroupArgs : public CCommandArgs {
public:
    // Copies `count` records and sorts them by id.
    CGroupArgs(const CGroupRecord* groups, int count, PublishAckListener* listener);
    std::vector<CGroupRecord> groups;
    PublishAckListener* listener = nullptr;
};

class CChatRoomArgs : public CCommandArgs {
public:
    std::string roomId;
    int count = 0;
    PublishAckListener* listener = nullptr;
};

class CChatMessageArgs : public CCommandArgs {
public:
    int64_t syncTime = 0;
    int count = 0;
};

class CBlacklistArgs : public CCommandArgs {
public:
    std::string userId;
    PublishAckListener* listener = nullptr;
};

class CBlacklistArgsEx : public CCommandArgs {
public:
    std::string userId;
    BizAckListener* listener = nullptr;
};

class CBlacklistInfoArgs : public CCommandArgs {
public:
    BlacklistInfoListener* listener = nullptr;
};

class CBlockPushArgs : public CCommandArgs {
public:
    // The operation code from the conversation type: set blocked, set not blocked, or
    // query. -1 for a type outside 1 to 8.
    static int OperationFor(int32_t conversationType, bool set, bool blocked);
    int operation = -1;
    std::string targetId;
    int32_t conversationType = 0;
    BizAckListener* listener = nullptr;
};

class CAddPushSettingArgs : public CCommandArgs {
public:
    std::string startTime;
    int spanMinutes = 0;
    PublishAckListener* listener = nullptr;
};

class CRemovePushSettingArgs : public CCommandArgs {
public:
    PublishAckListener* listener = nullptr;
};

class CQueryPushSettingArgs : public CCommandArgs {
public:
    PushSettingListener* listener = nullptr;
};

class CHistoryArgs : public CCommandArgs {
public:
    std::string targetId;
    int32_t conversationType = 0;
    int64_t recordTime = 0;
    int count = 0;
    std::string currentUserId;
    HistoryMessageListener* listener = nullptr;
};

class CSubscribeArgs : public CCommandArgs {
public:
    // The topic from the service type (7 "mc", otherwise "mp") and the follow flag.
    static std::string TopicFor(int32_t conversationType, bool follow);
    std::string serviceId;
    int32_t conversationType = 0;
    bool follow = false;
    std::string topic;
    PublishAckListener* listener = nullptr;
};

class CSearchAccountArgs : public CCommandArgs {
public:
    std::string text;
    int kind = 0;
    int searchType = 0;
    AccountListener* listener = nullptr;
};

class CUploadUserDataArgs : public CCommandArgs {
public:
    std::string data;
    PublishAckListener* listener = nullptr;
};

class CDownloadUserDataArgs : public CCommandArgs {
public:
    CreateDiscussionListener* listener = nullptr;
};

class CUploadUserInfoArgs : public CCommandArgs {
public:
    std::string first;
    std::string second;
    int mode = 0;
    TokenListener* listener = nullptr;
};

class CAddRelationArgs : public CCommandArgs {
public:
    std::string targetId;
    int32_t conversationType = 0;
};

class CSendFileArgs : public CCommandArgs {
public:
    std::string targetId;
    int32_t conversationType = 0;
    int mediaType = 0;
    std::vector<unsigned char> data;  // the bytes and one NUL after them
    size_t length = 0;
    std::string cacheDir;
    ImageListener* listener = nullptr;
};

class CDownFileArgs : public CCommandArgs {
public:
    std::string targetId;
    int32_t conversationType = 0;
    int mediaType = 0;
    std::string url;
    std::string cacheDir;
    ImageListener* listener = nullptr;
};

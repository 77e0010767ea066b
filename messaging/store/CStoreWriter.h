// CStoreWriter: the writes made for one user, inside one CMessageStore::WriteAs hold:
// the store mutex is held and that user's file is the one open, checked in the same
// hold, so every write it makes lands in the file of the user it was made for. The
// store makes it and hands it to the caller's writes; it lives only during that call.
//
// What goes through it is what the engine writes for a user who may have signed out,
// and another signed in, by the time it is written: the answers to the requests made
// on a user's connection (public services, follows, push blocking, discussions, user
// profiles, groups, the chat room, the pull marker), a read receipt made for a user
// and a discussion notice's changes; it is the only way to these writes. The results
// are those of the store's operations they run (CMessageStore.h).
//
// Threads: the thread inside WriteAs only (each call asserts that it holds the store
// mutex).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messaging/store/CDiscussionRecord.h"
#include "messaging/store/CGroupRecord.h"
#include "messaging/store/CProfileRecord.h"

class CMessageStore;

class CStoreWriter {
public:
    CStoreWriter(const CStoreWriter&) = delete;
    CStoreWriter& operator=(const CStoreWriter&) = delete;

    // ---- users and public services ----
    int SaveUserInfo(const char* userId, int32_t type, const CProfileRecord& profile);
    int SavePublicService(const char* id, int32_t type, int64_t updateTime, const char* portrait, const char* name,
                          const char* content);
    void ClearPublicServices();
    void PurgePublicServiceConversations();
    int SetBlockPush(const char* id, int32_t type, int value);

    // ---- conversations and messages ----
    void DeleteConversationAll(const char* targetId, int32_t type);
    int RemoveConversation(const char* targetId, int32_t type);
    int ClearMessages(const char* targetId, int32_t type);
    int SetConversationFlag(const char* targetId, int32_t type, int value);
    int SaveReadReceipt(const char* targetId, int32_t type, int64_t time, const char* pendingFlag);
    // Moves the pull marker forward (never back).
    int SetSyncTime(int64_t time);

    // ---- discussions and groups ----
    int SaveDiscussion(const char* id, const CDiscussionRecord& record, int memberCount);
    int SetInviteStatus(const char* id, int status);
    int AddMembers(const char* discussionId, const std::vector<std::string>& ids);
    int RemoveMembers(const char* discussionId, const std::vector<std::string>& ids);
    int RenameGroup(const char* discussionId, const char* name);
    int SyncGroups(const CGroupRecord* groups, int count);
    int SaveGroups(const CGroupRecord* groups, int count);
    int DeleteGroups(const CGroupRecord* groups, int count);

private:
    friend class CMessageStore;
    explicit CStoreWriter(CMessageStore& store) : store_(store) {}

    CMessageStore& store_;
};

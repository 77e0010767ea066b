// StoreWrites: the writer's operations (CStoreWriter.h) called on a store, each one
// batch of its own through the store's one way to write (CMessageStore::Write), for
// tests and benchmarks that write as the user whose file is open, WritesOf(store), or
// as a user they name, WritesAs(store, "me"):
//     WritesOf(store).SetSentStatus(id, SendStatus::kSent);
// Each returns its operation's result, or while the user's file is not the open one
// the operation's failure (0; kWriteFailed for an insert), having written nothing.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "messaging/store/CMessageStore.h"

class StoreWrites {
    CMessageStore& store_;
    const std::string owner_;

    template <typename W>
    auto Run(const W& write) {
        using R = std::invoke_result_t<const W&, CStoreWriter&>;
        if constexpr (std::is_void_v<R>) {
            store_.Write(owner_, write);
        } else {
            R result{};
            if constexpr (std::is_same_v<R, int64_t>) result = CMessageStore::kWriteFailed;
            store_.Write(owner_, [&](CStoreWriter& writer) { result = write(writer); });
            return result;
        }
    }

public:
    StoreWrites(CMessageStore& store, std::string owner) : store_(store), owner_(std::move(owner)) {}

#define KW_STORE_WRITE(name)                                                                     \
    template <typename... A>                                                                     \
    auto name(A&&... args) {                                                                     \
        return Run([&](CStoreWriter& writer) { return writer.name(std::forward<A>(args)...); }); \
    }
    KW_STORE_WRITE(SetSendResult)
    KW_STORE_WRITE(SetMessageExtra)
    KW_STORE_WRITE(SetReceivedStatus)
    KW_STORE_WRITE(SetSentStatus)
    KW_STORE_WRITE(SetMessageContent)
    KW_STORE_WRITE(DeleteMessages)
    KW_STORE_WRITE(ClearMessages)
    KW_STORE_WRITE(FailSendingMessages)
    KW_STORE_WRITE(SaveSession)
    KW_STORE_WRITE(CreateConversation)
    KW_STORE_WRITE(SetConversationTitle)
    KW_STORE_WRITE(DeleteConversationAll)
    KW_STORE_WRITE(RemoveConversation)
    KW_STORE_WRITE(ClearConversations)
    KW_STORE_WRITE(SetConversationFlag)
    KW_STORE_WRITE(ClearUnreadStatus)
    KW_STORE_WRITE(SetConversationTop)
    KW_STORE_WRITE(SaveDraft)
    KW_STORE_WRITE(SaveReadReceipt)
    KW_STORE_WRITE(MarkReceiptRead)
    KW_STORE_WRITE(SetSyncTime)
    KW_STORE_WRITE(SaveUserInfo)
    KW_STORE_WRITE(SavePublicService)
    KW_STORE_WRITE(ClearPublicServices)
    KW_STORE_WRITE(PurgePublicServiceConversations)
    KW_STORE_WRITE(SetBlockPush)
    KW_STORE_WRITE(SaveDiscussion)
    KW_STORE_WRITE(SetInviteStatus)
    KW_STORE_WRITE(AddMembers)
    KW_STORE_WRITE(RemoveMembers)
    KW_STORE_WRITE(RenameGroup)
    KW_STORE_WRITE(SaveGroupName)
    KW_STORE_WRITE(DeleteGroup)
    KW_STORE_WRITE(SyncGroups)
    KW_STORE_WRITE(SaveGroups)
    KW_STORE_WRITE(DeleteGroups)
#undef KW_STORE_WRITE
    // With an `owner`, written as that user instead.
    int64_t InsertMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                          const char* content, const char* pushText, const char* pushData, bool direction,
                          int unreadFlag, int sendStatus, int64_t receiveTime, int64_t sendTime, int64_t clockOffset,
                          bool* conversationCreated, const std::string* owner = nullptr) {
        return StoreWrites(store_, owner ? *owner : owner_).Run([&](CStoreWriter& writer) {
            return writer.InsertMessage(targetId, type, objectName, senderId, content, pushText, pushData, direction,
                                        unreadFlag, sendStatus, receiveTime, sendTime, clockOffset,
                                        conversationCreated);
        });
    }
    int InsertMessages(const std::vector<CMessageStore::NewMessage>& messages, std::vector<int64_t>* ids,
                       std::vector<bool>* created) {
        return Run([&](CStoreWriter& writer) { return writer.InsertMessages(messages, ids, created); });
    }
};

inline StoreWrites WritesAs(CMessageStore& store, std::string owner) { return StoreWrites(store, std::move(owner)); }
inline StoreWrites WritesOf(CMessageStore& store) { return StoreWrites(store, store.UserId()); }

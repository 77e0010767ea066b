// CBoundWriter: the store's writes of one user, bound to that user when it is made, so
// none of its operations names an owner. Each lands in the bound user's file while that
// file is the open one (CMessageStore::Write, NoteSendResult), and nowhere otherwise.
//
// Who makes one, and what holds each way shut (the compiler, unless named otherwise):
// - The command launcher (CCommand.h), for the user it launches a command for, through
//   CStoreView::WriterFor and its LaunchKey, which only the launcher can make. A command
//   holds that writer and cannot make another: ctest compile_fails.command_writes_as_its_owner
//   tries the ways (a writer made here, the chat session's maker with a key or without,
//   a friend of the store's named in a command).
// - The engine (CEngine, a friend), for the user of the connection a push came on;
//   only CEngine.cpp and CEngineReceiving.cpp see the store to bind one to
//   (docs/layers.txt, held by ctest layers.includes).
// - The parent's chat session (KWChatSession), for her, from her sign-in: it calls
//   KWStoreWriterFor (KWStoreWriterFor.h), which takes a ChatSessionKey that only
//   KWChatSession can make. That header is granted to KWChatSession.cpp alone, and
//   ctest compile_fails.client_writes_as_its_parent shows a client calling the maker for
//   any id, with a key or without, does not compile.
// - Tests and benchmarks, with the key only the testing library makes (StoreTestKey.h,
//   through testing/StoreTestAccess.h); a program that makes one does not link.
// A default-made writer is bound to no one and writes nothing.
//
// A small value over the store; it never outlives the store. Threads: any, as the
// store's operations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "messaging/store/StoreTestKey.h"

class CMessageStore;
class CStoreView;
class CStoreWriter;
class CBoundWriter;

class CBoundWriter {
public:
    // The pass to the chat session's writer maker (KWStoreWriterFor.h): only
    // KWChatSession makes one, and no one can copy it, so it is made at the call. Held
    // here, in the header every writer's user sees, so that no one declares a key of
    // their own.
    class ChatSessionKey {
    public:
        ChatSessionKey(const ChatSessionKey&) = delete;
        ChatSessionKey& operator=(const ChatSessionKey&) = delete;

    private:
        friend class KWChatSession;
        ChatSessionKey() {}
    };

    CBoundWriter() = default;
    // Test code's: bound to `owner` of `store`.
    CBoundWriter(const StoreTestKey&, CMessageStore& store, std::string owner)
        : CBoundWriter(store, std::move(owner)) {}

    // The user it writes for (empty: no one): a copy, so no holder of the writer can
    // reach the bound name itself.
    std::string Owner() const { return owner_; }
    // Runs `writes` for the bound user in one batch (CMessageStore::Write):
    // true when they ran, false (nothing written) while another user's file, or none,
    // is open.
    bool Write(const std::function<void(CStoreWriter&)>& writes) const;
    // The result of a send of the bound user's message (CMessageStore::NoteSendResult).
    void NoteSendResult(int64_t messageId, int64_t sendTime) const;

private:
    friend class CStoreView;
    friend class CEngine;
    friend CBoundWriter KWStoreWriterFor(ChatSessionKey, const std::string& userId);
    CBoundWriter(CMessageStore& store, std::string owner) : store_(&store), owner_(std::move(owner)) {}

    CMessageStore* store_ = nullptr;
    std::string owner_;
};

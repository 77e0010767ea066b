// CBoundWriter: the store's writes of one user, bound to that user when it is made, so
// none of its operations names an owner. Each lands in the bound user's file while that
// file is the open one (CMessageStore::Write, NoteSendResult), and nowhere otherwise.
//
// Only CStoreView::WriterFor makes a bound one for a command, and only the command
// launcher (CCommand.h) may call that: a command holds the writer of the user it was
// launched for and has no way to make another. Besides it, the engine binds one to the
// user of the connection a push came on, the client's chat session binds one to its
// parent when she signs in (KWStoreWriterFor), and tests make them with the key only
// the testing library makes (StoreTestKey.h, through testing/StoreTestAccess.h).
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

// KWStore.h
CBoundWriter KWStoreWriterFor(const std::string& userId);

class CBoundWriter {
public:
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
    friend CBoundWriter KWStoreWriterFor(const std::string& userId);
    CBoundWriter(CMessageStore& store, std::string owner) : store_(&store), owner_(std::move(owner)) {}

    CMessageStore* store_ = nullptr;
    std::string owner_;
};

// KWStoreSends: the store's entry point for a message the user sends, for the engine
// alone (KWEngineSaveMessage): the engine writes such a message's row and, once its
// send is answered, its result, so one layer owns the row from its save to its result.
#pragma once

#include <cstdint>
#include <string>

// Stores a message the user sends: its new id; -1 without a target or an open store,
// or when the store holds the same message already; kKWStoreRefused (KWStore.h) when it
// could not keep it. With an `owner` (the user the caller acts for, read with
// KWStoreUserId when the message was made), only into that user's store: one switched
// to another user's meanwhile takes nothing (kKWStoreRefused). Null: the store open now.
int64_t KWStoreSaveMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                           const char* content, const char* pushText, const char* pushData,
                           const std::string* owner = nullptr);

// KWStoreSends: the store's entry point for a message the user sends, for the engine
// alone (KWEngineSaveMessage): the engine writes such a message's row and, once its
// send is answered, its result, so one layer owns the row from its save to its result.
#pragma once

#include <cstdint>
#include <string>

class CBoundWriter;

// Stores a message the user sends: its new id; -1 without a target or an open store,
// or when the store holds the same message already; kKWStoreRefused (KWStore.h) when it
// could not keep it. Only into the store of the user `writer` is bound to (the user the
// caller acts for): while another user's is open it takes nothing (kKWStoreRefused).
int64_t KWStoreSaveMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                           const char* content, const char* pushText, const char* pushData, const CBoundWriter& writer);

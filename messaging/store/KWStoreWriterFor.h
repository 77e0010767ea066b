// KWStoreWriterFor: the maker of the writer of the parent's chat session, bound to her
// on the process's store (CMessageStore::GetInstance()). It takes a key only her chat
// session makes (CBoundWriter::ChatSessionKey), and this header is granted to
// messaging/client/KWChatSession.cpp alone (docs/layers.txt, held by ctest
// layers.includes); see CBoundWriter.h for every maker of a writer. Any thread.
#pragma once

#include <string>

#include "messaging/store/CBoundWriter.h"

// A writer bound to `userId` (to no one for an empty one).
CBoundWriter KWStoreWriterFor(CBoundWriter::ChatSessionKey, const std::string& userId);

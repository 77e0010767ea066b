#include "messaging/client/KWChatSession.h"

#include "messaging/store/KWStoreWriterFor.h"

KWChatSession::KWChatSession(std::string userId) : userId_(std::move(userId)) {}

CBoundWriter KWChatSession::writer() const { return ended() ? CBoundWriter() : KWStoreWriterFor({}, userId_); }

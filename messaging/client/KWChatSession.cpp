#include "messaging/client/KWChatSession.h"

#include "messaging/store/KWStoreWriterFor.h"

KWChatSession::KWChatSession(const Key&, std::string userId) : userId_(std::move(userId)) {}

CBoundWriter KWChatSession::writer() const { return ended() ? CBoundWriter() : KWStoreWriterFor({}, userId_); }

CBoundWriter KWChatSession::writerOf(const std::shared_ptr<KWChatSession>& chat) {
    return chat ? chat->writer() : CBoundWriter();
}

/*
 * Gives out the store writer of one parent's chat and reads back what is kept in memory for her.
 * The writer and both reads check ended() first, so after the end callers get an unbound writer,
 * no draft and no messages. The reads hold kept_.mutex while they look at the kept data.
 */
#include "messaging/client/KWChatSession.h"

#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWMessage.h"
#include "messaging/store/KWStore.h"
#include "messaging/store/KWStoreWriterFor.h"

KWChatSession::KWChatSession(const Key&, std::string userId) : userId_(std::move(userId)) {}

CBoundWriter KWChatSession::writer() const { return ended() ? CBoundWriter() : KWStoreWriterFor({}, userId_); }

CBoundWriter KWChatSession::writerOf(const std::shared_ptr<KWChatSession>& chat) {
    return chat ? chat->writer() : CBoundWriter();
}

std::optional<std::string> KWChatSession::keptDraft(uint32_t type, const std::string& targetId) const {
    if (ended() || userId_.empty()) return std::nullopt;
    std::lock_guard lock(kept_.mutex);
    const auto draft = kept_.made.drafts.find({type, targetId});
    if (draft == kept_.made.drafts.end()) return std::nullopt;
    return draft->second;
}

std::vector<std::shared_ptr<KWMessage>> KWChatSession::keptMessages(uint32_t type, const std::string& targetId,
                                                                    size_t count) const {
    std::vector<std::shared_ptr<KWMessage>> out;
    if (ended() || userId_.empty()) return out;
    std::lock_guard lock(kept_.mutex);
    const auto& messages = kept_.made.messages;
    // Walks from the last entry back; count limits the matches, so entries of other conversations
    // are passed over without using it up.
    for (auto m = messages.rbegin(); m != messages.rend() && out.size() < count; ++m) {
        if (m->type != type || m->targetId != targetId) continue;
        auto shown = std::make_shared<KWMessage>(type, targetId, kKWMessageDirectionSend, kKWStoreRefused, m->content);
        shown->senderUserId = m->senderUserId.value_or(userId_);
        shown->sentStatus = kKWSentStatusFailed;
        // A time of 0 means unknown, and then the message keeps the value it was constructed with.
        if (m->sentTime > 0) shown->sentTime = m->sentTime;
        out.push_back(std::move(shown));
    }
    return out;
}

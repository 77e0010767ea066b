// The facade while the store of the user signing in is held at its open (a full disk,
// a lock) or not open yet (before her first connect): the state the screens show, the
// retries that open it once there is room, and what the parent makes meanwhile, kept
// in memory and written into her store as soon as it opens.
#include "messaging/client/KWIMClient.h"

#include <utility>

#include "messaging/store/KWStore.h"
#include "platform/base/Log.h"

bool KWIMClient::storeHeld() const {
    std::lock_guard lock(mutex_);
    return !heldUser_.empty();
}

void KWIMClient::beginChatSession(std::shared_ptr<KWChatSession> chat) {
    KWChatSession* now = chat.get();
    std::shared_ptr<KWChatSession> before;
    {
        std::lock_guard lock(mutex_);
        before = std::exchange(chat_, std::move(chat));
        chatConnected_ = false;
    }
    if (before && before.get() != now) before->end();
}

std::shared_ptr<KWChatSession> KWIMClient::chatSession() const {
    std::lock_guard lock(mutex_);
    return chat_;
}

std::string KWIMClient::chatUser() const {
    auto chat = chatSession();
    return chat && !chat->ended() ? chat->userId() : std::string();
}

CBoundWriter KWIMClient::writerOf(const std::string& owner) const {
    auto chat = chatSession();
    return chat && chat->isFor(owner) ? chat->writer() : CBoundWriter();
}

CBoundWriter KWIMClient::chatWriter() const {
    auto chat = chatSession();
    return chat ? chat->writer() : CBoundWriter();
}

bool KWIMClient::storeIsAnothers(const std::string& userId) { return KWStoreIsOpen() && !KWStoreIsOpenFor(userId); }

bool KWIMClient::keepsFor(const std::string& owner) const {
    // Nothing is kept by a client that can never open a store (no engine); after her
    // first connect, only while her store is held.
    if (!engine_.hasEngine()) return false;
    std::shared_ptr<KWChatSession> chat;
    {
        std::lock_guard lock(mutex_);
        if (chatConnected_ && heldUser_.empty()) return false;
        chat = chat_;
    }
    return chat && chat->isFor(owner) && !KWStoreIsOpen();
}

void KWIMClient::retryHeldStore() {
    if (!storeHeld() || status_.load() == KWConnectionStatusConnecting) return;
    // The timer's own attempt, made now: it keeps the series where it is.
    reconnectFromTimer();
}

bool KWIMClient::keepDraftWhileHeld(const std::string& owner, uint32_t type, const std::string& targetId,
                                    const std::string& text) {
    if (!keepsFor(owner)) return false;
    std::lock_guard lock(mutex_);
    auto& drafts = kept_[owner].drafts;
    const auto key = std::make_pair(type, targetId);
    if (drafts.size() >= kKeptWhileHeld && !drafts.count(key)) {
        LOG_WARN("a draft made while the store is held could not be kept");
        return false;
    }
    drafts[key] = text;
    return true;
}

std::optional<std::string> KWIMClient::keptDraft(uint32_t type, const std::string& targetId) const {
    const std::string owner = chatUser();
    std::lock_guard lock(mutex_);
    const auto user = kept_.find(owner);
    if (owner.empty() || user == kept_.end()) return std::nullopt;
    const auto draft = user->second.drafts.find({type, targetId});
    if (draft == user->second.drafts.end()) return std::nullopt;
    return draft->second;
}

void KWIMClient::forgetKeptDraft(const std::string& owner, uint32_t type, const std::string& targetId) {
    std::lock_guard lock(mutex_);
    if (auto user = kept_.find(owner); user != kept_.end()) user->second.drafts.erase({type, targetId});
}

void KWIMClient::keepMessageWhileHeld(const std::string& owner, const std::shared_ptr<KWMessage>& message) {
    if (!keepsFor(owner) || !message->content || !message->targetId) return;
    std::lock_guard lock(mutex_);
    auto& messages = kept_[owner].messages;
    if (messages.size() >= kKeptWhileHeld) {
        LOG_WARN("a message made while the store is held could not be kept");
        return;
    }
    messages.push_back({message->conversationType, *message->targetId, message->senderUserId, message->content});
}

void KWIMClient::writeKeptWhileHeld(const std::string& owner) {
    KeptWhileHeld kept;
    {
        std::lock_guard lock(mutex_);
        const auto user = kept_.find(owner);
        if (user == kept_.end()) return;
        kept = std::move(user->second);
        kept_.erase(user);
    }
    KeptWhileHeld left;
    const bool open = KWStoreIsOpenFor(owner);
    const CBoundWriter writer = writerOf(owner);
    // Stored as failed, as hers (no connect had named her when it was made): she sends
    // it again from its chat, as any failed message.
    for (auto& m : kept.messages) {
        auto stored = open ? insertMessageOf(owner, m.type, m.targetId, m.senderUserId.value_or(owner),
                                             kKWSentStatusFailed, m.content)
                           : nullptr;
        if (!stored || stored->messageId <= 0)
            left.messages.push_back(std::move(m));
        else
            // The store writes new ones sending.
            KWStoreSetSentStatus(stored->messageId, kKWSentStatusFailed, writer);
    }
    // The drafts after them: a conversation a message made is there to take its draft.
    for (auto& [key, text] : kept.drafts)
        if (!open || KWStoreSaveDraft(key.second.c_str(), static_cast<int32_t>(key.first), text.c_str(), writer) == 0)
            left.drafts.emplace(key, std::move(text));
    if (left.drafts.empty() && left.messages.empty()) return;
    std::lock_guard lock(mutex_);
    auto& back = kept_[owner];
    back.drafts.merge(left.drafts);
    for (auto& m : left.messages) back.messages.push_back(std::move(m));
}

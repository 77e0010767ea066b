// The facade while the store of the user signing in is held at its open (a full disk,
// a lock) or not open yet (before her first connect): the state the screens show, the
// retries that open it once there is room, and what the parent makes meanwhile, kept
// in memory and in its side file (which outlives the application's end) and written
// into her store as soon as it opens.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWKeptWhileHeldFile.h"
#include "messaging/client/KWListeners.h"
#include "messaging/client/KWRealTimeLocationService.h"
#include "messaging/client/KWMessageMapper.h"
#include "messaging/client/KWUtilities.h"
#include "messaging/store/KWStore.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RuntimeCopy.h"

namespace {

// Where a picture sent while her store is held is written: beside her stored pictures.
std::optional<std::filesystem::path> heldPicturePath(const std::string& owner) {
    static std::atomic<uint64_t> serial{0};
    auto folder = base::confinedJoin(KWUtilities::kestImageCacheDirectory(), owner);
    if (!folder) return std::nullopt;
    const auto stamp =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return *folder / "KWImageCache" / ("Held_" + std::to_string(stamp) + "_" + std::to_string(++serial));
}

}  // namespace

std::shared_ptr<KWChatSession> KWIMClient::connectionChat() const {
    std::lock_guard lock(mutex_);
    return chat_;
}

bool KWIMClient::storeHeld() const {
    auto chat = connectionChat();
    return chat && chat->storeHeld();
}

void KWIMClient::beginChatSession(std::shared_ptr<KWChatSession> chat) {
    KWChatSession* now = chat.get();
    std::shared_ptr<KWChatSession> before;
    {
        std::lock_guard lock(mutex_);
        before = std::exchange(chat_, chat);
    }
    // What the connection brings and what location sharing sends are hers from now on.
    kwListener_->setChat(chat);
    if (locationService_) locationService_->setChat(std::move(chat));
    if (before && before.get() != now) before->end();
}

bool KWIMClient::storeIsAnothers(const std::string& userId) { return KWStoreIsOpen() && !KWStoreIsOpenFor(userId); }

bool KWIMClient::keepsFor(const std::shared_ptr<KWChatSession>& chat) const {
    // Nothing is kept by a client that can never open a store (no engine); after her
    // first connect, only while her store is held.
    if (!engine_.hasEngine() || !chat || chat->ended() || chat->userId().empty()) return false;
    if (chat->connected() && !chat->storeHeld()) return false;
    return !KWStoreIsOpen();
}

void KWIMClient::retryHeldStore() {
    if (!storeHeld() || status_.load() == KWConnectionStatusConnecting) return;
    // The timer's own attempt, made now: it keeps the series where it is.
    reconnectFromTimer();
}

bool KWIMClient::keepDraftWhileHeld(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                    const std::string& targetId, const std::string& text) {
    if (!keepsFor(chat)) return false;
    KWChatKept& kept = chat->kept();
    const auto key = std::make_pair(type, targetId);
    std::optional<std::string> before;
    {
        std::lock_guard lock(kept.mutex);
        auto& drafts = kept.made.drafts;
        if (drafts.size() >= kKeptWhileHeld && !drafts.count(key)) {
            LOG_WARN("a draft made while the store is held could not be kept");
            return false;
        }
        if (auto was = drafts.find(key); was != drafts.end()) before = was->second;
        drafts[key] = text;
    }
    if (saveKeptFile(chat)) return true;
    LOG_WARN("a draft made while the store is held is too large to be kept");
    std::lock_guard lock(kept.mutex);
    auto& drafts = kept.made.drafts;
    if (before)
        drafts[key] = std::move(*before);
    else
        drafts.erase(key);
    return false;
}

void KWIMClient::forgetKeptDraft(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                 const std::string& targetId) {
    if (!chat) return;
    bool forgot = false;
    {
        std::lock_guard lock(chat->kept().mutex);
        forgot = chat->kept().made.drafts.erase({type, targetId}) > 0;
    }
    if (forgot) saveKeptFile(chat);
}

bool KWIMClient::keepMessageWhileHeld(const std::shared_ptr<KWChatSession>& chat,
                                      const std::shared_ptr<KWMessage>& message) {
    if (!keepsFor(chat) || !message->content || !message->targetId) return false;
    KWChatKept& kept = chat->kept();
    {
        std::lock_guard lock(kept.mutex);
        auto& messages = kept.made.messages;
        if (messages.size() >= kKeptWhileHeld) {
            LOG_WARN("a message made while the store is held could not be kept");
            return false;
        }
        messages.push_back({message->conversationType, *message->targetId, message->senderUserId, message->content,
                            message->sentTime});
    }
    if (saveKeptFile(chat)) return true;
    LOG_WARN("a message made while the store is held is too large to be kept");
    std::lock_guard lock(kept.mutex);
    std::erase_if(kept.made.messages, [&](const KWChatKept::Message& m) { return m.content == message->content; });
    return false;
}

bool KWIMClient::forgetKeptMessage(const std::shared_ptr<KWChatSession>& chat,
                                   const std::shared_ptr<KWMessageContent>& content) {
    if (!content || KWChatSession::ownerOf(chat).empty()) return false;
    KWChatKept& kept = chat->kept();
    std::lock_guard writing(kept.writing);
    takeInKeptFile(chat);
    bool forgot = false;
    int64_t stored = 0;
    {
        std::lock_guard lock(kept.mutex);
        auto& messages = kept.made.messages;
        const auto found = std::find_if(messages.begin(), messages.end(),
                                        [&](const KWChatKept::Message& m) { return m.content == content; });
        if (found != messages.end()) {
            messages.erase(found);
            forgot = true;
        }
        const auto taken = std::find_if(kept.takenInto.begin(), kept.takenInto.end(),
                                        [&](const auto& t) { return t.first.lock() == content; });
        if (!forgot && taken != kept.takenInto.end()) {
            stored = taken->second;
            kept.takenInto.erase(taken);
        }
    }
    if (forgot) {
        saveKeptFile(chat);
        return true;
    }
    return stored > 0 && KWStoreDeleteMessages(&stored, 1, chat->writer()) != 0;
}

bool KWIMClient::keepPictureWhileHeld(const std::shared_ptr<KWChatSession>& chat,
                                      const std::shared_ptr<KWMessage>& message,
                                      const std::optional<std::string>& jpeg) {
    if (message->messageId > 0 || !keepsFor(chat)) return false;
    // Refused as a text sent now is: shown failed, never sent.
    message->messageId = kKWStoreRefused;
    auto image = std::dynamic_pointer_cast<KWImageMessage>(message->content);
    const auto path = heldPicturePath(chat->userId());
    if (!image || !jpeg || !path || base::writeKept(*path, *jpeg) == base::KeptAt::Nowhere) {
        LOG_WARN("a picture sent while the store is held could not be kept");
        if (image) image->notSaved = true;
        return true;
    }
    image->setImageUrl(path->string());
    if (!keepMessageWhileHeld(chat, message)) image->notSaved = true;
    return true;
}

bool KWIMClient::saveKeptFile(const std::shared_ptr<KWChatSession>& chat) {
    const auto path = keptFilePath(chat->userId());
    if (!path) return true;
    // What an earlier run left in the file is taken in before this run writes over it
    // (her first draft may come before her first connect).
    takeInKeptFile(chat);
    KWChatKept& kept = chat->kept();
    std::lock_guard file(kept.file);
    KWChatKept::Made now;
    {
        std::lock_guard lock(kept.mutex);
        now = kept.made;
    }
    KWKeptWhileHeldFile side;
    side.drafts = std::move(now.drafts);
    for (const auto& m : now.messages)
        side.messages.push_back({m.type, m.targetId, m.senderUserId, m.content->objectName(),
                                 m.content->encode().value_or(""), m.sentTime});
    const bool before = kept.keptNowhere;
    if (side.empty()) {
        base::forgetKept(*path);
        kept.keptNowhere = false;
    } else {
        const std::string text = side.encode();
        if (text.size() > KWKeptWhileHeldFile::kMaxBytes) return false;
        kept.keptNowhere = base::writeKept(*path, text) == base::KeptAt::Nowhere;
        if (kept.keptNowhere && !before)
            LOG_WARN("what was made while the store is held cannot be kept for the next start: the disk is full");
    }
    // Said where she is when it becomes true (the chat list's bar), and when it ends.
    if (kept.keptNowhere != before)
        base::DispatchQueue::main()->async(
            [] { base::NotificationCenter::shared().post(kKWKeptNowhereChangedNotification); });
    return true;
}

std::optional<std::filesystem::path> KWIMClient::keptFilePath(const std::string& owner) const {
    std::lock_guard lock(mutex_);
    if (usersFolder_.empty() || owner.empty()) return std::nullopt;
    return KWKeptWhileHeldFile::pathOf(usersFolder_, owner);
}

void KWIMClient::takeInKeptFile(const std::shared_ptr<KWChatSession>& chat) {
    const auto path = keptFilePath(chat->userId());
    if (!path) return;
    KWChatKept& kept = chat->kept();
    {
        std::lock_guard lock(kept.mutex);
        if (std::exchange(kept.takenIn, true)) return;
    }
    std::string said;
    auto file = KWKeptWhileHeldFile::read(*path, kKeptWhileHeld, &said);
    if (!said.empty()) LOG_WARN(said);
    if (!file) return;
    std::vector<KWChatKept::Message> taken;
    for (auto& m : file->messages)
        if (auto content = KWMessageMapper::sharedMapper().messageContentWithTypeIdentifier(m.objectName, m.content))
            taken.push_back({m.type, std::move(m.targetId), std::move(m.senderUserId), std::move(content), m.sentTime});
    const size_t messages = taken.size(), drafts = file->drafts.size();
    {
        std::lock_guard lock(kept.mutex);
        // What the file has is older than what this run made: its drafts yield to this
        // run's, and its messages come first.
        kept.made.drafts.merge(file->drafts);
        for (auto& m : kept.made.messages) taken.push_back(std::move(m));
        kept.made.messages = std::move(taken);
    }
    LOG_INFO("taken in what was made while the store was held before the last end: " << messages << " message(s), "
                                                                                     << drafts << " draft(s)");
}

std::string KWIMClient::notKeptForNextStart() const {
    const auto [messages, drafts] = notKeptCounts();
    auto count = [](size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    if (messages && drafts) return count(messages, "message") + " and " + count(drafts, "draft");
    if (messages) return count(messages, "message");
    if (drafts) return count(drafts, "draft");
    return "";
}

std::pair<size_t, size_t> KWIMClient::notKeptCounts() const {
    const auto chat = connectionChat();
    if (!chat) return {0, 0};
    const KWChatKept& kept = chat->kept();
    std::lock_guard file(kept.file);
    if (!kept.keptNowhere) return {0, 0};
    std::lock_guard lock(kept.mutex);
    return {kept.made.messages.size(), kept.made.drafts.size()};
}

namespace {

// A picture kept in its runtime copy while the disk was full goes home, now there is
// room, before its message is stored.
void bringPictureHome(const std::shared_ptr<KWMessageContent>& content) {
    auto image = std::dynamic_pointer_cast<KWImageMessage>(content);
    const auto url = image ? image->imageUrl() : std::nullopt;
    if (!url || url->empty() || url->front() != '/') return;
    bool fromCopy = false;
    if (auto bytes = base::readKept(*url, &fromCopy); bytes && fromCopy) (void)base::writeKept(*url, *bytes);
}

}  // namespace

void KWIMClient::writeKeptWhileHeld(const std::shared_ptr<KWChatSession>& chat) {
    if (!chat) return;
    KWChatKept& kept = chat->kept();
    std::lock_guard writing(kept.writing);
    takeInKeptFile(chat);
    KWChatKept::Made made;
    {
        std::lock_guard lock(kept.mutex);
        if (kept.made.drafts.empty() && kept.made.messages.empty()) return;
        made = std::exchange(kept.made, {});
    }
    const std::string owner = chat->userId();
    KWChatKept::Made left;
    const bool open = KWStoreIsOpenFor(owner);
    const CBoundWriter writer = chat->writer();
    // Stored as failed, as hers (no connect had named her when it was made), at the time
    // she wrote it among what her store has: she sends it again from its chat, as any
    // failed message.
    for (auto& m : made.messages) {
        if (open) bringPictureHome(m.content);
        const auto body = m.content->encode();
        const std::string sender = m.senderUserId.value_or(owner), name = m.content->objectName();
        const int64_t id = open && body
                               ? KWStoreSaveKeptMessage(m.targetId.c_str(), static_cast<int32_t>(m.type), name.c_str(),
                                                        sender.c_str(), body->c_str(), m.sentTime, writer)
                               : 0;
        if (id <= 0) {
            left.messages.push_back(std::move(m));
            continue;
        }
        std::lock_guard lock(kept.mutex);
        std::erase_if(kept.takenInto, [](const auto& t) { return t.first.expired(); });
        kept.takenInto.emplace_back(m.content, id);
    }
    // The drafts after them, each in its conversation's row (made for a draft of a
    // conversation with no message yet).
    for (auto& [key, text] : made.drafts)
        if (!open || KWStoreKeepDraft(key.second.c_str(), static_cast<int32_t>(key.first), text.c_str(), writer) == 0)
            left.drafts.emplace(key, std::move(text));
    if (!left.drafts.empty() || !left.messages.empty()) {
        std::lock_guard lock(kept.mutex);
        kept.made.drafts.merge(left.drafts);
        for (auto& m : left.messages) kept.made.messages.push_back(std::move(m));
    }
    // The side file follows: gone once all of it is in her store.
    saveKeptFile(chat);
}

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

bool KWIMClient::storeHeld() const {
    std::lock_guard lock(mutex_);
    return !heldUser_.empty();
}

bool KWIMClient::beforeFirstConnect() const {
    std::lock_guard lock(mutex_);
    return chat_ && !chatConnected_ && heldUser_.empty();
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
    const auto key = std::make_pair(type, targetId);
    std::optional<std::string> before;
    {
        std::lock_guard lock(mutex_);
        auto& drafts = kept_[owner].drafts;
        if (drafts.size() >= kKeptWhileHeld && !drafts.count(key)) {
            LOG_WARN("a draft made while the store is held could not be kept");
            return false;
        }
        if (auto was = drafts.find(key); was != drafts.end()) before = was->second;
        drafts[key] = text;
    }
    if (saveKeptFile(owner)) return true;
    LOG_WARN("a draft made while the store is held is too large to be kept");
    std::lock_guard lock(mutex_);
    auto& drafts = kept_[owner].drafts;
    if (before)
        drafts[key] = std::move(*before);
    else
        drafts.erase(key);
    return false;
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
    bool forgot = false;
    {
        std::lock_guard lock(mutex_);
        if (auto user = kept_.find(owner); user != kept_.end())
            forgot = user->second.drafts.erase({type, targetId}) > 0;
    }
    if (forgot) saveKeptFile(owner);
}

bool KWIMClient::keepMessageWhileHeld(const std::string& owner, const std::shared_ptr<KWMessage>& message) {
    if (!keepsFor(owner) || !message->content || !message->targetId) return false;
    {
        std::lock_guard lock(mutex_);
        auto& messages = kept_[owner].messages;
        if (messages.size() >= kKeptWhileHeld) {
            LOG_WARN("a message made while the store is held could not be kept");
            return false;
        }
        messages.push_back({message->conversationType, *message->targetId, message->senderUserId, message->content,
                            message->sentTime});
    }
    if (saveKeptFile(owner)) return true;
    LOG_WARN("a message made while the store is held is too large to be kept");
    std::lock_guard lock(mutex_);
    std::erase_if(kept_[owner].messages, [&](const KeptMessage& m) { return m.content == message->content; });
    return false;
}

std::vector<std::shared_ptr<KWMessage>> KWIMClient::keptMessages(uint32_t type, const std::string& targetId,
                                                                 size_t count) const {
    const std::string owner = chatUser();
    std::vector<std::shared_ptr<KWMessage>> out;
    std::lock_guard lock(mutex_);
    const auto user = kept_.find(owner);
    if (owner.empty() || user == kept_.end()) return out;
    const auto& messages = user->second.messages;
    for (auto m = messages.rbegin(); m != messages.rend() && out.size() < count; ++m) {
        if (m->type != type || m->targetId != targetId) continue;
        auto shown = std::make_shared<KWMessage>(type, targetId, kKWMessageDirectionSend, kKWStoreRefused, m->content);
        shown->senderUserId = m->senderUserId.value_or(owner);
        shown->sentStatus = kKWSentStatusFailed;
        if (m->sentTime > 0) shown->sentTime = m->sentTime;
        out.push_back(std::move(shown));
    }
    return out;
}

bool KWIMClient::forgetKeptMessage(const std::shared_ptr<KWMessageContent>& content) {
    const std::string owner = chatUser();
    if (!content || owner.empty()) return false;
    std::lock_guard writing(keptWritingMutex_);
    takeInKeptFile(owner);
    bool forgot = false;
    int64_t stored = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto user = kept_.find(owner); user != kept_.end()) {
            auto& messages = user->second.messages;
            const auto kept = std::find_if(messages.begin(), messages.end(),
                                           [&](const KeptMessage& m) { return m.content == content; });
            if (kept != messages.end()) {
                messages.erase(kept);
                forgot = true;
            }
        }
        const auto taken = std::find_if(keptTakenInto_.begin(), keptTakenInto_.end(),
                                        [&](const auto& t) { return t.first.lock() == content; });
        if (!forgot && taken != keptTakenInto_.end()) {
            stored = taken->second;
            keptTakenInto_.erase(taken);
        }
    }
    if (forgot) {
        saveKeptFile(owner);
        return true;
    }
    return stored > 0 && KWStoreDeleteMessages(&stored, 1, writerOf(owner)) != 0;
}

bool KWIMClient::keepPictureWhileHeld(const std::string& owner, const std::shared_ptr<KWMessage>& message,
                                      const std::optional<std::string>& jpeg) {
    if (message->messageId > 0 || !keepsFor(owner)) return false;
    // Refused as a text sent now is: shown failed, never sent.
    message->messageId = kKWStoreRefused;
    auto image = std::dynamic_pointer_cast<KWImageMessage>(message->content);
    const auto path = heldPicturePath(owner);
    if (!image || !jpeg || !path || base::writeKept(*path, *jpeg) == base::KeptAt::Nowhere) {
        LOG_WARN("a picture sent while the store is held could not be kept");
        if (image) image->notSaved = true;
        return true;
    }
    image->setImageUrl(path->string());
    if (!keepMessageWhileHeld(owner, message)) image->notSaved = true;
    return true;
}

bool KWIMClient::saveKeptFile(const std::string& owner) {
    const auto path = keptFilePath(owner);
    if (!path) return true;
    // What an earlier run left in the file is taken in before this run writes over it
    // (her first draft may come before her first connect).
    takeInKeptFile(owner);
    std::lock_guard file(keptFileMutex_);
    KeptWhileHeld now;
    {
        std::lock_guard lock(mutex_);
        if (auto user = kept_.find(owner); user != kept_.end()) now = user->second;
    }
    KWKeptWhileHeldFile kept;
    kept.drafts = std::move(now.drafts);
    for (const auto& m : now.messages)
        kept.messages.push_back({m.type, m.targetId, m.senderUserId, m.content->objectName(),
                                 m.content->encode().value_or(""), m.sentTime});
    if (kept.empty()) {
        base::forgetKept(*path);
        keptNowhere_.erase(owner);
        return true;
    }
    const std::string text = kept.encode();
    if (text.size() > KWKeptWhileHeldFile::kMaxBytes) return false;
    const bool nowhere = base::writeKept(*path, text) == base::KeptAt::Nowhere;
    if (nowhere && !keptNowhere_[owner])
        LOG_WARN("what was made while the store is held cannot be kept for the next start: the disk is full");
    // Said where she is when it becomes true (the chat list's bar), and when it ends.
    if (nowhere != keptNowhere_[owner])
        base::DispatchQueue::main()->async(
            [] { base::NotificationCenter::shared().post(kKWKeptNowhereChangedNotification); });
    keptNowhere_[owner] = nowhere;
    return true;
}

std::optional<std::filesystem::path> KWIMClient::keptFilePath(const std::string& owner) const {
    std::lock_guard lock(mutex_);
    if (usersFolder_.empty()) return std::nullopt;
    return KWKeptWhileHeldFile::pathOf(usersFolder_, owner);
}

void KWIMClient::takeInKeptFile(const std::string& owner) {
    const auto path = keptFilePath(owner);
    if (!path) return;
    {
        std::lock_guard lock(mutex_);
        if (std::find(keptTakenIn_.begin(), keptTakenIn_.end(), owner) != keptTakenIn_.end()) return;
        keptTakenIn_.push_back(owner);
    }
    std::string said;
    auto file = KWKeptWhileHeldFile::read(*path, kKeptWhileHeld, &said);
    if (!said.empty()) LOG_WARN(said);
    if (!file) return;
    std::vector<KeptMessage> taken;
    for (auto& m : file->messages)
        if (auto content = KWMessageMapper::sharedMapper().messageContentWithTypeIdentifier(m.objectName, m.content))
            taken.push_back({m.type, std::move(m.targetId), std::move(m.senderUserId), std::move(content), m.sentTime});
    const size_t messages = taken.size(), drafts = file->drafts.size();
    {
        std::lock_guard lock(mutex_);
        // What the file has is older than what this run made: its drafts yield to this
        // run's, and its messages come first.
        auto& kept = kept_[owner];
        kept.drafts.merge(file->drafts);
        for (auto& m : kept.messages) taken.push_back(std::move(m));
        kept.messages = std::move(taken);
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
    size_t messages = 0, drafts = 0;
    {
        std::lock_guard file(keptFileMutex_);
        std::lock_guard lock(mutex_);
        for (const auto& [owner, nowhere] : keptNowhere_) {
            const auto user = kept_.find(owner);
            if (!nowhere || user == kept_.end()) continue;
            messages += user->second.messages.size();
            drafts += user->second.drafts.size();
        }
    }
    return {messages, drafts};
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

void KWIMClient::writeKeptWhileHeld(const std::string& owner) {
    std::lock_guard writing(keptWritingMutex_);
    takeInKeptFile(owner);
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
    // Stored as failed, as hers (no connect had named her when it was made), at the time
    // she wrote it among what her store has: she sends it again from its chat, as any
    // failed message.
    for (auto& m : kept.messages) {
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
        std::lock_guard lock(mutex_);
        std::erase_if(keptTakenInto_, [](const auto& t) { return t.first.expired(); });
        keptTakenInto_.emplace_back(m.content, id);
    }
    // The drafts after them, each in its conversation's row (made for a draft of a
    // conversation with no message yet).
    for (auto& [key, text] : kept.drafts)
        if (!open || KWStoreKeepDraft(key.second.c_str(), static_cast<int32_t>(key.first), text.c_str(), writer) == 0)
            left.drafts.emplace(key, std::move(text));
    if (!left.drafts.empty() || !left.messages.empty()) {
        std::lock_guard lock(mutex_);
        auto& back = kept_[owner];
        back.drafts.merge(left.drafts);
        for (auto& m : left.messages) back.messages.push_back(std::move(m));
    }
    // The side file follows: gone once all of it is in her store.
    saveKeptFile(owner);
}

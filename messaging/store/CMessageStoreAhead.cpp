// The messages made on this device that are written ahead of their rows: the write
// ahead under the store mutex, the lane under the journal's lock alone, and the
// writing of the queued rows. See CMessageStore.h ("messages written ahead of their
// rows").
#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"
#include "messaging/store/StoreCodes.h"

using messagestore::InsertOf;
using messagestore::IsPublicService;
using messagestore::LaneKey;
using messagestore::RecordOf;

int64_t CMessageStore::WriteAheadLocked(const NewMessage& m, bool* conversationCreated) {
    if (!db_ || !m.targetId || IsPublicService(m.conversationType) || !tx_.MayJournalAheadLocked() ||
        !ConversationKnownLocked(m.targetId, m.conversationType))
        return kNotWrittenAhead;
    // A duplicate of a message made here shares its stamp: it is in the file or queued.
    for (auto queued = ahead_.rbegin(); queued != ahead_.rend() && queued->record.sendTime >= m.sendTime; ++queued) {
        const CMessageJournal::Record& r = queued->record;
        if (r.sendTime == m.sendTime && !r.direction && r.conversationType == m.conversationType &&
            r.targetId == m.targetId && (r.content ? m.content && *r.content == m.content : !m.content))
            return kDuplicate;
    }
    if (sameMs_.IsDuplicate(*this, db_, false, m.content, m.sendTime, userId_.c_str(), m.targetId, m.conversationType))
        return kDuplicate;
    // The next id the file would give, never one it has counted (a restore passes those
    // over) nor one handed out before in this file.
    const uint64_t file = tx_.FileSerial();
    if (nextIdFile_ != file) {
        nextId_ = std::max(CountedIdLocked(), NewestIdLocked(nullptr, 0)) + 1;
        nextIdFile_ = file;
    }
    OpenLaneLocked(m.targetId, m.conversationType);
    bool first = false;
    const int64_t id = AppendAheadLocked(m, &first);
    if (id == kNotWrittenAhead) return kNotWrittenAhead;
    if (conversationCreated) *conversationCreated = false;
    if (first) DeferQueueWriting();
    return id;
}

int64_t CMessageStore::AppendAheadLocked(const NewMessage& m, bool* first) {
    const uint64_t file = tx_.FileSerial();
    const int64_t newest = newestFile_.load(std::memory_order_acquire) == file ? newestId_.load() : 0;
    const int64_t id = std::max(nextId_, newest + 1);
    CMessageJournal::Record record = RecordOf(m, id);
    const std::string encoded = CMessageJournal::Encode(record);
    if (!tx_.JournalAheadLocked(encoded)) return kNotWrittenAhead;
    *first = ahead_.empty();
    ahead_.push_back({std::move(record), file, std::nullopt, std::string(), encoded.size()});
    aheadQueued_.store(true, std::memory_order_release);
    nextId_ = id + 1;
    NoteNewestLocked(id);
    if (m.sendTime != lane_.stamp) {
        lane_.stamp = m.sendTime;
        lane_.atStamp.clear();
    }
    lane_.atStamp.push_back(LaneKey(m));
    return id;
}

void CMessageStore::DeferQueueWriting() {
    tx_.DeferLeaving([this] {
        Mutex().AssertHeld("messages written ahead");
        WriteQueuedLocked();
    });
}

uint64_t messagestore::LaneKey(const CMessageInsert& m) {
    uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a over the type, target and content
    auto add = [&hash](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(bytes)[i];
            hash *= 0x100000001b3ULL;
        }
    };
    add(&m.conversationType, sizeof m.conversationType);
    for (const char* text : {m.targetId, m.content}) {
        const unsigned char present = text ? 1 : 0;
        add(&present, 1);
        // The length too, so the two texts cannot trade bytes.
        const size_t size = text ? std::strlen(text) : 0;
        add(&size, sizeof size);
        add(text ? text : "", size);
    }
    return hash;
}

void CMessageStore::OpenLaneLocked(const char* targetId, int32_t type) {
    const uint64_t file = tx_.FileSerial();
    const uint64_t shuts = laneShuts_.load(std::memory_order_acquire);
    if (lane_.file != file) {
        // Another file: what was written ahead at the last stamp is not in it.
        lane_.stamp = 0;
        lane_.atStamp.clear();
    }
    if (lane_.file != file || lane_.epoch != tx_.AheadEpochLocked() || lane_.shutsSeen != shuts) {
        lane_.file = file;
        lane_.epoch = tx_.AheadEpochLocked();
        lane_.shutsSeen = shuts;
        lane_.conversations.clear();
        lane_.openedAt = lastOwnStamp_;
    }
    // The bound: a conversation whose newest row is not a number (or cannot be read)
    // stays off the lane.
    lane_.conversations.try_emplace({targetId, type}, NewestSendTimeLocked(targetId, type));
}

void CMessageStore::NoteOwnRowLocked(const char* targetId, int32_t type, int64_t sendTime) {
    if (!targetId) return;
    CJournalLock::Hold lane(JournalLock());
    auto conversation = lane_.conversations.find({targetId, type});
    if (conversation != lane_.conversations.end()) conversation->second = std::max(conversation->second, sendTime);
}

int64_t CMessageStore::WriteAheadInLane(const NewMessage& m, const std::string& owner, NewMessage* stamped) {
    int64_t id;
    bool first = false, wake = false;
    {
        CJournalLock::Hold lane(JournalLock());
        // Stamped in the same hold as written, so the lane's stamps follow its queue.
        *stamped = Stamped(m);
        const NewMessage& s = *stamped;
        if (!s.targetId || IsPublicService(s.conversationType)) return kNotWrittenAhead;
        if (lane_.file == 0 || lane_.file != tx_.FileSerial() || lane_.epoch != tx_.AheadEpochLocked() ||
            lane_.shutsSeen != laneShuts_.load(std::memory_order_acquire) || !FileUserIsLocked(owner))
            return kNotWrittenAhead;
        auto conversation = lane_.conversations.find({s.targetId, s.conversationType});
        if (conversation == lane_.conversations.end() || s.sendTime <= conversation->second ||
            s.sendTime <= lane_.openedAt || s.sendTime < lane_.stamp)
            return kNotWrittenAhead;
        // One that may repeat a message written ahead at its stamp is judged the way
        // above, against the queue and the file.
        if (s.sendTime == lane_.stamp &&
            std::find(lane_.atStamp.begin(), lane_.atStamp.end(), LaneKey(s)) != lane_.atStamp.end())
            return kNotWrittenAhead;
        id = AppendAheadLocked(s, &first);
        wake = id > 0 && ahead_.size() % kWakeRows == 0;
    }
    if (first) DeferQueueWriting();
    if (wake) tx_.WakeForAnsweredRows();
    return id;
}

void CMessageStore::TakeQueuedLocked(bool answeredOnly, std::vector<QueuedInsert>* queued) {
    CJournalLock::Hold lane(JournalLock());
    size_t taken = ahead_.size();
    if (answeredOnly) {
        // Rows for a file closed since go too: they are never written.
        const uint64_t file = tx_.FileSerial();
        taken = 0;
        while (taken < ahead_.size() && (ahead_[taken].result || ahead_[taken].file != file)) ++taken;
        if (taken == 0) return;
    }
    if (taken == ahead_.size()) {
        queued->swap(ahead_);
        // The queue goes on in the room the run before took.
        ahead_.swap(aheadRoom_);
        aheadQueued_.store(false, std::memory_order_relaxed);
        tx_.AheadTakenLocked();
    } else {
        const auto rest = ahead_.begin() + static_cast<std::ptrdiff_t>(taken);
        queued->assign(std::make_move_iterator(ahead_.begin()), std::make_move_iterator(rest));
        ahead_.erase(ahead_.begin(), rest);
        size_t leftBytes = 0;
        for (const QueuedInsert& q : ahead_) leftBytes += q.journalBytes;
        tx_.AheadPartlyTakenLocked(leftBytes);
    }
}

void CMessageStore::WriteQueuedLocked(bool answeredOnly) {
    // Mostly empty: looked at without the journal's lock, which the lane holds. A
    // message queued before a write that must follow it (its result, a read mark) was
    // queued before that write began, and is seen.
    if (!aheadQueued_.load(std::memory_order_acquire)) return;
    std::vector<QueuedInsert> queued;
    TakeQueuedLocked(answeredOnly, &queued);
    // Whatever becomes of the rows, this run's room is kept for the next (up to a few
    // runs' worth).
    struct KeepRoom {
        CMessageStore& store;
        std::vector<QueuedInsert>& queued;
        ~KeepRoom() {
            queued.clear();
            if (queued.capacity() > 4 * kWakeRows) return;
            CJournalLock::Hold lane(store.JournalLock());
            if (store.aheadRoom_.capacity() < queued.capacity()) store.aheadRoom_.swap(queued);
        }
    } keepRoom{*this, queued};
    if (queued.empty()) return;
    const uint64_t file = tx_.FileSerial();
    // Results that are not written with their rows below take the way of results.
    auto deferResults = [&]() REQUIRES(Mutex()) {
        for (const QueuedInsert& q : queued) DeferResultLocked(q);
    };
    // Queued for a file closed since (which stores them from its journal at its next
    // open): never written into another.
    std::erase_if(queued, [&](const QueuedInsert& q) REQUIRES(Mutex()) {
        if (q.file == file) return false;
        DeferResultLocked(q);
        return true;
    });
    if (!db_ || queued.empty()) return deferResults();
    const uint64_t restores = restores_;
    bool began = false;
    countsDue_.clear();
    if (!tx_.BeginDurableLocked(&began)) {
        deferResults();
        tx_.LoseTransactionLocked();
        return;
    }
    // A transaction SQLite had ended is made good from the journal as it begins: the
    // queued messages are stored already.
    if (restores_ != restores) {
        DropDurableLocked(began);
        return deferResults();
    }
    // The rows go a run at a time, under the ids reserved for them. They were checked
    // for duplicates as they were written ahead, against the file and the queue, and
    // every other write writes the queue first: nothing can have come between.
    struct Conversation {
        const std::optional<std::string>* targetId;
        int32_t type;
        bool known;
    };
    std::deque<Conversation> conversations;
    std::vector<NewMessage> rows;
    rows.reserve(queued.size());
    std::vector<RunRow> runRows;
    runRows.reserve(queued.size());
    for (size_t i = 0; i < queued.size(); ++i) {
        const CMessageJournal::Record& r = queued[i].record;
        rows.push_back(AsStoredLocked(InsertOf(r)));
        // Its result already: the row as the result's write would leave it.
        if (const std::optional<int64_t>& result = queued[i].result) {
            rows.back().sendStatus = *result ? SendStatus::kSent : SendStatus::kFailed;
            if (*result) rows.back().sendTime = *result;
        }
        auto same = [&r](const Conversation& c) { return c.type == r.conversationType && *c.targetId == r.targetId; };
        auto conversation = std::find_if(conversations.rbegin(), conversations.rend(), same);
        bool* known = conversation != conversations.rend()
                          ? &conversation->known
                          : &conversations.emplace_back(Conversation{&r.targetId, r.conversationType, false}).known;
        runRows.push_back({&rows.back(), i, known});
    }
    const bool written = WriteRunsLocked(runRows, nullptr, nullptr);
    uint64_t ticket = 0;
    if (!written || !WriteCountsLocked() || !tx_.KeepDurableLocked(&ticket)) {
        // They were reported stored: the transaction goes, and the journal stores them
        // again with the rest of it (unless dropping the savepoint took it already).
        DropDurableLocked(began);
        deferResults();
        if (restores_ == restores) tx_.LoseTransactionLocked();
        return;
    }
    // The results written with the rows are marks from now on, replayed should the
    // transaction be lost.
    for (const QueuedInsert& q : queued)
        if (q.result) tx_.MarkLocked(MakeMark(kSendResultMark, q.record.id, *q.result));
    tx_.WrittenAheadLocked(began, queued.size());
}

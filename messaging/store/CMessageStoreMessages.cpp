// The store's message operations: inserting (one or a batch), duplicates, history
// pages, send and read states, deleting and clearing; the messages written ahead of
// their rows are in CMessageStoreAhead.cpp. See CMessageStore.h.
//
// Writes: a stored message (InsertMessage, InsertMessages) is safe from a killed
// process before the call returns, so a message is on disk as "sending" before its
// PUBLISH leaves and a received message is on disk before it is acknowledged. A single
// message joins the commit window (committed once kWindowWrites writes wait or
// kWindowMs pass) with its record copied into the journal; a batch, or a message the
// journal cannot take, is committed before the call returns (a batch after the
// window's results and settings are committed). A message made on this
// device is mostly written ahead of its rows (WriteAheadLocked, then the lane,
// WriteAheadInLane, without the store mutex): its record is in the journal when the
// call returns, and its rows follow, written by the store's next holder before
// anything else, or by the window's thread. The follow-up marks (send
// results and states, read marking) and other writes join the window; a delete or clear
// of messages commits it before it returns. The writes that follow messages (MarkKind)
// are kept as marks until they commit, so a failed commit never undoes them. Reads see
// every earlier write. What a killed process, a power cut or a full disk may cost:
// CStoreTransactions.h.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"
#include "messaging/store/CStatement.h"
#include "messaging/store/StoreUtilities.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

using Kestwin::CutAfterLastBrace;
using messagestore::BindMessageRow;
using messagestore::IsPublicService;
using messagestore::kPublicServiceTypesSql;
using messagestore::Placeholders;
using messagestore::Sql;

int CMessageStore::FindDuplicate(bool direction, const char* content, int64_t sendTime, const char* senderId,
                                 const char* targetId, int32_t type) {
    CStatement st(*this,
                  "SELECT 1 FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ? AND send_time = ? "
                  "AND content IS ? AND sender_id IS ? AND message_direction = ? LIMIT 1",
                  !Mutex().HeldByCurrentThread());
    st.BindTextInPlace(1, targetId);
    st.BindInt(2, type);
    st.BindInt(3, sendTime);
    st.BindTextInPlace(4, content);
    st.BindTextInPlace(5, senderId);
    st.BindInt(6, direction ? 1 : 0);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

int CMessageStore::OnCommit(void* self) {
    static_cast<CMessageStore*>(self)->sameMs_.Forget();
    return 0;
}

void CMessageStore::OnRollback(void* self) {
    // SQLite runs the hook on the thread that holds the store mutex.
    auto* store = static_cast<CMessageStore*>(self);
    store->sameMs_.Forget();
    store->ForgetConversationsLocked();
}

int64_t CMessageStore::InsertMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                                     const char* content, const char* pushText, const char* pushData, bool direction,
                                     int unreadFlag, int sendStatus, int64_t receiveTime, int64_t sendTime,
                                     int64_t clockOffset, bool* conversationCreated, const std::string& owner) {
    NewMessage m;
    m.targetId = targetId;
    m.conversationType = type;
    m.objectName = objectName;
    m.senderId = senderId;
    m.content = content;
    m.pushText = pushText;
    m.pushData = pushData;
    m.direction = direction;
    m.unreadFlag = unreadFlag;
    m.sendStatus = sendStatus;
    m.receiveTime = receiveTime;
    m.sendTime = sendTime;
    m.clockOffset = clockOffset;
    // The duplicate check, the insert and the conversation upkeep run under one hold
    // of the mutex, so two threads storing the same message cannot both pass the check,
    // and in one transaction, so the file is locked and committed once for all of them.
    // The message is safe once its journal record is written; only when the journal
    // cannot take it does the call wait for a commit, and while commits are held
    // (a full disk) it fails at once instead, its writes dropped. A message made here
    // is mostly written ahead of its rows (WriteAheadLocked), which the sending thread
    // leaves to the store's next holder.
    if (conversationCreated) *conversationCreated = false;
    const bool madeHere = !m.direction && !m.sendTime && m.id == 0;
    if (madeHere) {
        NewMessage stamped;
        const int64_t ahead = WriteAheadInLane(m, owner, &stamped);
        if (ahead != kNotWrittenAhead) return ahead;
        m = stamped;
    }
    int64_t id;
    uint64_t ticket = 0;
    {
        WriteLock guard(*this);
        // Held across the write: the ids the AUTOINCREMENT below may give are never ones
        // the lane has handed out ahead of their rows, nor is the journal emptied while
        // the queue is not yet taken.
        CJournalLock::Hold lane(JournalLock());
        if (!IsFileOfLocked(owner)) return kWriteFailed;
        m = Stamped(m);
        if (madeHere) {
            const int64_t ahead = WriteAheadLocked(m, conversationCreated);
            if (ahead != kNotWrittenAhead) return ahead;
        }
        // The messages queued ahead come first, in the transaction and in the ids.
        WriteQueuedLocked();
        bool began = false;
        countsDue_.clear();
        if (!tx_.BeginDurableLocked(&began)) return kWriteFailed;
        bool made = false;
        id = InsertMessageLocked(m, &made);
        // A duplicate wrote nothing: its savepoint goes like a failed one's.
        const std::string record = id > 0 ? JournalRecordLocked(m, id) : std::string();
        // The counts the savepoint's inserts changed are written inside it, so they are
        // committed with its rows.
        if (id < 1 || (record.empty() && tx_.CommitsHeldLocked()) || !WriteCountsLocked() ||
            !tx_.KeepDurableLocked(&ticket)) {
            DropDurableLocked(began);
            return id == kDuplicate ? kDuplicate : kWriteFailed;
        }
        if (conversationCreated) *conversationCreated = made;
        if (!m.direction) NoteOwnRowLocked(m.targetId, m.conversationType, m.sendTime);
        if (!record.empty()) {
            tx_.JournalLocked(record, began);
            return id;
        }
    }
    if (tx_.AwaitDurable(ticket)) return id;
    if (conversationCreated) *conversationCreated = false;
    return kWriteFailed;
}

int CMessageStore::InsertMessages(const std::string& owner, const std::vector<NewMessage>& messages,
                                  std::vector<int64_t>* ids, std::vector<bool>* created) {
    if (ids) ids->assign(messages.size(), -1);
    if (created) created->assign(messages.size(), false);
    std::vector<int64_t> newIds(messages.size(), -1);
    std::vector<bool> newCreated(messages.size(), false);
    uint64_t ticket = 0;
    {
        OwnCommitLock guard(*this);
        // Whose file is open is decided here, under the mutex: the batch was pulled on
        // its owner's connection, and the next user's store may have opened since.
        if (!IsFileOfLocked(owner)) return 0;
        // Committed before the call returns: while commits are held, it fails at once.
        if (tx_.CommitsHeldLocked()) return 0;
        // A window holding marks (send results, settings handed over, the rows queued
        // ahead with the results that came for them) is committed first: the batch's
        // own commit, long for a large batch and cut short by a killed process, then
        // holds no mark, and a kill inside it loses nothing that was handed over before
        // the batch. (Other writes, such as the pull marker of the batch before, go with
        // the batch: a kill may cost the open window.) Made before the journal's lock is
        // taken, so the sending threads write ahead meanwhile.
        WriteQueuedLocked();
        if (tx_.HoldsMarksLocked() && !tx_.CommitWindowLocked(/*evenWhileHeld=*/false, /*syncHere=*/false)) return 0;
        // Held across the batch, for its AUTOINCREMENT ids (InsertMessage); the rows
        // queued since go first.
        CJournalLock::Hold lane(JournalLock());
        WriteQueuedLocked();
        bool began = false;
        countsDue_.clear();
        if (!tx_.BeginDurableLocked(&began)) return 0;
        const bool stored = InsertBatchLocked(messages, &newIds, &newCreated);
        if (!stored || !WriteCountsLocked() || !tx_.KeepDurableLocked(&ticket)) {
            DropDurableLocked(began);
            return 0;
        }
        // Messages sent from the user's other devices.
        for (size_t i = 0; i < messages.size(); ++i)
            if (!messages[i].direction && newIds[i] > 0)
                NoteOwnRowLocked(messages[i].targetId, messages[i].conversationType, messages[i].sendTime);
    }
    if (!tx_.AwaitDurable(ticket)) return 0;
    if (ids) *ids = std::move(newIds);
    if (created) *created = std::move(newCreated);
    return 1;
}

bool CMessageStore::ConversationKnownLocked(const char* targetId, int32_t type) {
    const uint64_t file = tx_.FileSerial();
    if (knownFile_ != file) {
        knownConversations_.clear();
        knownFile_ = file;
    }
    auto known = [&](const char* target) REQUIRES(Mutex()) {
        std::pair<std::string, int32_t> key(target, type);
        if (knownConversations_.count(key)) return true;
        if (!ConversationExists(target, type, 0)) return false;
        knownConversations_.insert(std::move(key));
        return true;
    };
    return known(targetId) && (type != ConversationType::kGroup || known(kGroupListTargetId));
}

CMessageStore::NewMessage CMessageStore::Stamped(const NewMessage& m) {
    NewMessage stamped = m;
    stamped.clockOffset = 0;
    if (m.sendTime && m.receiveTime) return stamped;  // stamped already, or given
    const int64_t now = NowMs();
    const int64_t adjusted = now - m.clockOffset;
    int64_t stamp = adjusted >= kFiveYearsMs ? adjusted : now;
    // Messages made here keep the order they were made in, though the server's clock
    // offset moves back between them (a reply's delay is part of it): each is stamped
    // after the one made before, unless made in the same millisecond with the same
    // offset, when it shares its stamp (a repeat of a message is told by it).
    if (!m.direction && !m.sendTime) {
        CJournalLock::Hold lane(JournalLock());
        const int64_t adjustedStamp = stamp;
        stamp = stamp == lastOwnAdjusted_ ? lastOwnStamp_ : std::max(stamp, lastOwnStamp_ + 1);
        lastOwnAdjusted_ = adjustedStamp;
        lastOwnStamp_ = stamp;
    }
    if (!stamped.sendTime) stamped.sendTime = stamp;
    if (!stamped.receiveTime) stamped.receiveTime = stamp;
    return stamped;
}

CMessageStore::NewMessage CMessageStore::AsStoredLocked(const NewMessage& m) {
    NewMessage row = Stamped(m);
    if (!m.direction) {
        row.senderId = userId_.c_str();
        row.unreadFlag = 1;
    }
    if (m.conversationType == ConversationType::kChatRoom) row.unreadFlag = 1;
    return row;
}

void messagestore::BindMessageRow(CStatement& insert, int first, const CMessageInsert& row) {
    insert.BindTextInPlace(first + 1, row.targetId);
    insert.BindInt(first + 2, row.conversationType);
    insert.BindTextInPlace(first + 3, row.objectName);
    insert.BindTextInPlace(first + 4, row.senderId);
    insert.BindTextInPlace(first + 5, row.content);
    insert.BindInt(first + 6, row.direction ? 1 : 0);
    insert.BindInt(first + 7, row.sendStatus);
    insert.BindInt(first + 8, row.receiveTime);
    insert.BindInt(first + 9, row.sendTime);
    insert.BindInt(first + 10, row.unreadFlag);
    insert.BindTextInPlace(first + 11, row.pushText);
    insert.BindTextInPlace(first + 12, row.pushData);
    if (row.id > 0) {
        insert.BindInt(first + 13, row.id);
    } else {
        insert.BindNull(first + 13);
    }
}

int64_t CMessageStore::InsertMessageLocked(const NewMessage& m, bool* conversationCreated, bool* conversationKnown) {
    if (conversationCreated) *conversationCreated = false;
    if (!db_) return kWriteFailed;

    const NewMessage row = AsStoredLocked(m);
    if (sameMs_.IsDuplicate(*this, db_, row.direction, row.content, row.sendTime, row.senderId, row.targetId,
                            row.conversationType))
        return kDuplicate;

    int64_t id;
    {
        const int64_t changesBefore = sqlite3_total_changes64(db_);
        CStatement insert(*this, KW_INSERT_MESSAGE KW_INSERT_MESSAGE_ROW, false);
        BindMessageRow(insert, 0, row);
        if (!insert.Run()) return kWriteFailed;
        id = sqlite3_last_insert_rowid(db_);
        sameMs_.Inserted(db_, changesBefore, row.direction, row.content, row.senderId);
        NoteNewestLocked(id);
    }
    CountInsertLocked(row.targetId, row.conversationType, row.unreadFlag == 0, id);
    if (conversationKnown && *conversationKnown) return id;
    bool created = false;
    const bool exists = KeepConversationLocked(row, &created);
    if (conversationCreated) *conversationCreated = created;
    if (conversationKnown) *conversationKnown = exists;
    return id;
}

bool CMessageStore::KeepConversationLocked(const NewMessage& m, bool* conversationCreated) {
    bool created = false;
    bool exists = ConversationExists(m.targetId, m.conversationType, 0);
    if (!exists) {
        bool publicService = IsPublicService(m.conversationType);
        if (!publicService || UserExists(m.targetId, m.conversationType, 0)) {
            created = CreateConversation(m.targetId, m.conversationType, 0) != 0;
            exists = created;
            if (publicService) {
                CStatement titles(
                    *this,
                    "UPDATE KWT_CONVERSATION SET conversation_title = (SELECT u.user_name FROM KWT_USER u "
                    "WHERE u.user_id = KWT_CONVERSATION.target_id AND u.category_id = "
                    "KWT_CONVERSATION.category_id) WHERE category_id IN " +
                        kPublicServiceTypesSql +
                        " AND EXISTS (SELECT 1 FROM "
                        "KWT_USER u WHERE u.user_id = KWT_CONVERSATION.target_id AND u.category_id = "
                        "KWT_CONVERSATION.category_id)",
                    false);
                titles.Run();
                *conversationCreated = created;
                return exists;
            }
        }
    }
    if (m.conversationType == ConversationType::kGroup &&
        !ConversationExists(kGroupListTargetId, ConversationType::kGroup, 0)) {
        created = CreateConversation(kGroupListTargetId, ConversationType::kGroup, 0) != 0;
        SetConversationTitle(kGroupListTargetId, ConversationType::kGroup, kGroupListTitle, 0);
        exists = exists && created;
    }
    *conversationCreated = created;
    return exists;
}

namespace {

// A history page's row as it is read: where its six texts are in the page's texts, and
// its numbers.
struct PageRow {
    uint32_t at[6];
    uint32_t length[6];
    int64_t id, sendTime, receiveTime;
    int32_t readStatus, sendStatus;
    bool direction;
};

constexpr uint32_t kNoTarget = UINT32_MAX;

// The page's records in one block with their texts behind them; `targetAt`: where the
// target is in the texts (kNoTarget: none).
CMessageRecord* PageOf(const std::vector<PageRow>& rows, const std::string& texts, uint32_t targetAt,
                       uint32_t targetLength, int32_t type) {
    CMessageRecord::Texts block{texts.size()};
    CMessageRecord* page = new (block) CMessageRecord[rows.size()];
    std::memcpy(block.at, texts.data(), texts.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const PageRow& row = rows[i];
        CMessageRecord& r = page[i];
        r.targetId.Refer(targetAt != kNoTarget ? block.at + targetAt : nullptr, targetLength);
        CDataBuffer* buffers[6] = {&r.senderId, &r.objectName, &r.content, &r.extra, &r.pushText, &r.pushData};
        for (int column = 0; column < 6; ++column)
            buffers[column]->Refer(block.at + row.at[column], row.length[column]);
        r.conversationType = type;
        r.messageId = row.id;
        r.direction = row.direction;
        r.readStatus = row.readStatus;
        r.sendStatus = row.sendStatus;
        r.sendTime = row.sendTime;
        r.receiveTime = row.receiveTime;
    }
    return page;
}

}  // namespace

int CMessageStore::GetHistoryMessages(const char* targetId, int32_t type, int64_t oldestMessageId, int count,
                                      CMessageRecord** records, int* recordCount) {
    if (records) *records = nullptr;
    if (recordCount) *recordCount = 0;
    Lock guard(*this, true);
    if (!db_ || !records || !recordCount) return 0;

    // Paging goes by (send_time, id) so that messages sharing a millisecond are
    // neither skipped nor repeated between pages.
    bool fromNewest = oldestMessageId == -1;
    if (fromNewest) TakeCountsLocked();
    int64_t boundaryTime = 0;
    if (!fromNewest) {
        CStatement boundary(*this, "SELECT send_time FROM KWT_MESSAGE WHERE id = ?", false);
        boundary.BindInt(1, oldestMessageId);
        if (boundary.Step() != SQLITE_ROW) {
            *records = new CMessageRecord[0];
            return 1;
        }
        boundaryTime = boundary.ColumnInt(0);
    }

#define KW_PAGE_SQL(where)                                                                               \
    "SELECT sender_id, clazz_name, content, extra_content, extra_column4, extra_column6, id, "           \
    "message_direction, read_status, send_status, send_time, receive_time FROM KWT_MESSAGE WHERE " where \
    " ORDER BY send_time DESC, id DESC LIMIT ?"
    static constexpr const char kNewestPage[] =
        KW_PAGE_SQL("target_id = ? AND category_id = ? AND send_time IS NOT NULL");
    static constexpr const char kOlderPage[] =
        KW_PAGE_SQL("target_id = ? AND category_id = ? AND (send_time, id) < (?, ?)");
#undef KW_PAGE_SQL
    // The page is one block: its records and, behind them, their texts (the target
    // once, then each row's six, each followed by a NUL), gathered while the rows are
    // read.
    std::vector<PageRow> rows;
    rows.reserve(static_cast<size_t>(std::clamp(count, 0, 64)));
    std::string texts;
    texts.reserve(2048);
    auto keep = [&texts](std::string_view text, uint32_t* at, uint32_t* length) {
        *at = static_cast<uint32_t>(texts.size());
        *length = static_cast<uint32_t>(text.size());
        texts.append(text);
        texts.push_back('\0');
    };
    uint32_t targetAt = 0, targetLength = 0;
    if (targetId) keep(targetId, &targetAt, &targetLength);
    bool complete;
    // The newest page marks the conversation read. Most pages find it read already,
    // which its counts row tells without a write. The check steps first and stays open
    // while the page is read, so that both run in one read transaction of the file.
    bool pending = false;
    {
        CStatement check(*this,
                         "SELECT unread_count > 0 OR unseen_count > 0 FROM KWT_COUNTS WHERE target_id = ? AND "
                         "category_id = ?",
                         false);
        if (fromNewest) {
            check.BindTextInPlace(1, targetId);
            check.BindInt(2, type);
            const int step = check.Step();
            // An older file being counted has no counts to tell: the page marks it read.
            pending = counting_ || (step == SQLITE_ROW ? check.ColumnInt(0) != 0 : step != SQLITE_DONE);
        }
        CStatement select = fromNewest ? CStatement(*this, kNewestPage, false) : CStatement(*this, kOlderPage, false);
        select.BindTextInPlace(1, targetId);
        select.BindInt(2, type);
        int next = 3;
        if (!fromNewest) {
            select.BindInt(next++, boundaryTime);
            select.BindInt(next++, oldestMessageId);
        }
        select.BindInt(next, count);
        while (select.Step() == SQLITE_ROW) {
            PageRow& r = rows.emplace_back();
            for (int column = 0; column < 6; ++column) {
                std::string_view text = select.ColumnText(column);
                if (column == 2) text = CutAfterLastBrace(text);
                keep(text, &r.at[column], &r.length[column]);
            }
            r.id = select.ColumnInt(6);
            r.direction = select.ColumnInt(7) != 0;
            r.readStatus = static_cast<int32_t>(select.ColumnInt(8));
            r.sendStatus = static_cast<int32_t>(select.ColumnInt(9));
            r.sendTime = select.ColumnInt(10);
            r.receiveTime = select.ColumnInt(11);
        }
        complete = select.LastResult() == SQLITE_DONE;
    }
    *recordCount = static_cast<int>(rows.size());
    *records = PageOf(rows, texts, targetId ? targetAt : kNoTarget, targetLength, type);

    if (!fromNewest) return complete ? 1 : 0;
    if (!pending) return 1;
    return MarkedWriteLocked(MakeMark(kReadMark, NewestIdLocked(targetId, type), 0, targetId, type), true) ? 1 : 0;
}

int64_t CMessageStore::GetMessageSendTime(int64_t messageId) {
    CStatement st(*this, "SELECT send_time FROM KWT_MESSAGE WHERE id = ?", true);
    st.BindInt(1, messageId);
    return st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 0;
}

int64_t CMessageStore::GetLatestSendTime() {
    CStatement st(*this, "SELECT MAX(send_time) FROM KWT_MESSAGE", true);
    return st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 0;
}

void CMessageStore::NoteSendResult(const std::string& owner, int64_t messageId, int64_t sendTime) {
    // Most results come while their message's rows still wait in the queue: they are
    // written with them. (Never while commits fail: the queue is empty then.)
    if (aheadQueued_.load(std::memory_order_acquire) && !tx_.CommitsFailing()) {
        CJournalLock::Hold lane(JournalLock());
        const uint64_t file = tx_.FileSerial();
        if (FileUserIsLocked(owner)) {
            for (auto queued = ahead_.rbegin(); queued != ahead_.rend(); ++queued) {
                if (queued->record.id != messageId || queued->file != file) continue;
                queued->result = sendTime;
                queued->resultOwner = owner;
                return;
            }
        }
    }
    // The connection's thread that reports the result never waits for a thread that
    // stores messages, nor makes it wait: results are written in batches.
    tx_.Defer([this, owner, messageId, sendTime] {
        Mutex().AssertHeld("a deferred send result");
        WriteSendResultLocked(owner, messageId, sendTime);
    });
}

void CMessageStore::DeferResultLocked(const QueuedInsert& queued) {
    if (!queued.result) return;
    tx_.DeferLeaving([this, owner = queued.resultOwner, messageId = queued.record.id, sendTime = *queued.result] {
        Mutex().AssertHeld("a deferred send result");
        WriteSendResultLocked(owner, messageId, sendTime);
    });
}

void CMessageStore::WriteSendResultLocked(const std::string& owner, int64_t messageId, int64_t sendTime) {
    // Whose file is open is decided here, under the mutex, when the result is
    // written: the switch to another user may have happened at any point since the
    // send, and ids are counted per file, so the next user's message of the same id
    // must never take this result.
    if (IsFileOfLocked(owner)) {
        SetSendResultLocked(messageId, sendTime);
        return;
    }
    if (owner.empty()) return;
    // Kept in a small file beside its owner's store as it comes, read as that file
    // opens, so a kill before then loses none. Memory keeps only what no file takes (a
    // store in memory, a folder that refuses); only past that is a result lost: said,
    // with how many so far, since its send will read failed.
    if (SpillResultLocked(owner, messageId, sendTime)) return;
    if (heldResultCount_ < kHeldResultsKept) {
        heldResults_[owner].emplace_back(messageId, sendTime);
        ++heldResultCount_;
        return;
    }
    ++droppedResults_;
    if ((droppedResults_ & (droppedResults_ - 1)) == 0)
        LOG_WARN("message store: a send result of " << owner << " could not be kept for its file (" << droppedResults_
                                                    << " so far); its message will read failed");
}

std::optional<std::string> CMessageStore::SpilledResultsPathLocked(const std::string& owner) const {
    if (folder_.empty()) return std::nullopt;
    auto userFolder = base::confinedJoin(folder_, owner);
    if (!userFolder) return std::nullopt;
    return (*userFolder / "storage").string() + kSpilledResultsSuffix;
}

bool CMessageStore::SpillResultLocked(const std::string& owner, int64_t messageId, int64_t sendTime) {
    const std::optional<std::string> path = SpilledResultsPathLocked(owner);
    if (!path) return false;
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const int64_t record[2] = {messageId, sendTime};
    const bool written = ::write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
    ::close(fd);
    return written;
}

void CMessageStore::WriteHeldResultsLocked(const std::string& path) {
    auto held = heldResults_.find(userId_);
    if (held != heldResults_.end()) {
        for (const auto& [messageId, sendTime] : held->second) SetSendResultLocked(messageId, sendTime);
        heldResultCount_ -= held->second.size();
        heldResults_.erase(held);
    }
    // Then those kept beside it (none for a store in memory). A record cut short by a
    // killed process is passed over.
    if (path == ":memory:") return;
    const int fd = ::open((path + kSpilledResultsSuffix).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int64_t record[2];
    while (::read(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record))
        SetSendResultLocked(record[0], record[1]);
    ::close(fd);
}

bool CMessageStore::SetSendResultLocked(int64_t messageId, int64_t sendTime) {
    return db_ && MarkedWriteLocked(MakeMark(kSendResultMark, messageId, sendTime), true);
}

int CMessageStore::SetMessageExtraLocked(int64_t messageId, const char* text) {
    CStatement st(*this, "UPDATE KWT_MESSAGE SET extra_content = ? WHERE id = ?", false);
    st.BindText(1, text);
    st.BindInt(2, messageId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::SetReceivedStatusLocked(int64_t messageId, int status) {
    return CountedLocked([&] {
        // A message that stops or starts being unseen moves its conversation's count.
        int64_t change = 0;
        std::string targetId;
        int64_t type = 0;
        {
            CStatement before(*this, "SELECT target_id, category_id, read_status = 0 FROM KWT_MESSAGE WHERE id = ?",
                              false);
            before.BindInt(1, messageId);
            if (before.Step() == SQLITE_ROW) {
                targetId = before.ColumnText(0);
                type = before.ColumnInt(1);
                change = (status == 0 ? 1 : 0) - before.ColumnInt(2);
            }
        }
        {
            CStatement st(*this, "UPDATE KWT_MESSAGE SET read_status = ? WHERE id = ?", false);
            st.BindInt(1, status);
            st.BindInt(2, messageId);
            if (!st.Run()) return false;
        }
        if (change == 0) return true;
        CStatement counts(
            *this, "UPDATE KWT_COUNTS SET unseen_count = unseen_count + ? WHERE target_id = ? AND category_id = ?",
            false);
        counts.BindInt(1, change);
        counts.BindString(2, targetId);
        counts.BindInt(3, type);
        return counts.Run();
    })
               ? 1
               : 0;
}

int CMessageStore::SetSentStatusLocked(int64_t messageId, int status) {
    return db_ && MarkedWriteLocked(MakeMark(kSentStatusMark, messageId, status), true) ? 1 : 0;
}

int CMessageStore::SetMessageContentLocked(int64_t messageId, const char* content) {
    CStatement st(*this, "UPDATE KWT_MESSAGE SET content = ? WHERE id = ?", false);
    st.BindText(1, content);
    st.BindInt(2, messageId);
    const bool changed = st.Run();
    ShutLaneLocked();
    return changed ? 1 : 0;
}

int CMessageStore::DeleteMessagesLocked(const int64_t* messageIds, int count) {
    if (!messageIds || count < 1) return 0;
    if (!DeleteMayStartLocked()) return 0;
    const bool deleted = CountedLocked([&] {
        // What the deleted messages counted, by conversation, is taken off its counts;
        // the latest is found again at the end of the conversation's kwt_latest run.
        struct Removed {
            std::string targetId;
            int32_t type;
            int64_t unread;
            int64_t unseen;
        };
        std::vector<Removed> removed;
        const std::string list = Placeholders(count);
        {
            CStatement st(*this,
                          "SELECT target_id, category_id, SUM(extra_column1 = 0), SUM(read_status = 0) FROM "
                          "KWT_MESSAGE WHERE id IN (" +
                              list + ") AND category_id IS NOT NULL GROUP BY target_id, category_id",
                          false);
            for (int i = 0; i < count; ++i) st.BindInt(i + 1, messageIds[i]);
            while (st.Step() == SQLITE_ROW)
                removed.push_back({std::string(st.ColumnText(0)), static_cast<int32_t>(st.ColumnInt(1)),
                                   st.ColumnInt(2), st.ColumnInt(3)});
            if (st.LastResult() != SQLITE_DONE) return false;
        }
        {
            CStatement st(*this, "DELETE FROM KWT_MESSAGE WHERE id IN (" + list + ")", false);
            for (int i = 0; i < count; ++i) st.BindInt(i + 1, messageIds[i]);
            if (!st.Run()) return false;
        }
        for (const Removed& r : removed) {
            CStatement update(*this,
                              "UPDATE KWT_COUNTS SET unread_count = unread_count - ?3, unseen_count = unseen_count - "
                              "?4, latest_id = (SELECT MAX(id) FROM KWT_MESSAGE WHERE target_id = ?1 AND "
                              "category_id = ?2) WHERE target_id = ?1 AND category_id = ?2",
                              false);
            CStatement empty(
                *this, "DELETE FROM KWT_COUNTS WHERE target_id = ?1 AND category_id = ?2 AND latest_id IS NULL", false);
            for (CStatement* st : {&update, &empty}) {
                st->BindString(1, r.targetId);
                st->BindInt(2, r.type);
            }
            update.BindInt(3, r.unread);
            update.BindInt(4, r.unseen);
            if (!update.Run() || !empty.Run()) return false;
        }
        return true;
    });
    ShutLaneLocked();
    return deleted && tx_.CommitWindowLocked() ? 1 : 0;
}

int CMessageStore::ClearMessagesLocked(const char* targetId, int32_t type) {
    if (!DeleteMayStartLocked()) return 0;
    const bool cleared = CountedLocked([&] {
        bool ok = true;
        for (const char* sql : {"DELETE FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ?",
                                "DELETE FROM KWT_COUNTS WHERE target_id = ? AND category_id = ?"}) {
            CStatement st(*this, sql, false);
            st.BindText(1, targetId);
            st.BindInt(2, type);
            ok = ok && st.Run();
        }
        return ok;
    });
    ShutLaneLocked();
    return cleared && tx_.CommitWindowLocked() ? 1 : 0;
}

void CMessageStore::FailSendingMessagesLocked() {
    if (db_) MarkedWriteLocked(MakeMark(kSendingFailedMark, NewestIdLocked(nullptr, 0), 0), false);
}

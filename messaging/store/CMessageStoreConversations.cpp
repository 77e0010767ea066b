// The store's conversations, unread counts and read receipts: the conversation list and
// its rows, drafts, pinning, unread counts, pending receipts. See CMessageStore.h.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"
#include "messaging/store/CStatement.h"
#include "messaging/store/StoreUtilities.h"
#include "messaging/store/StoreSchema.h"
#include "messaging/store/StoreCodes.h"

using Kestwin::CutAfterLastBrace;
using messagestore::HandOut;
using messagestore::Placeholders;
using messagestore::Sql;

namespace {

// One conversation while a list is being built, by key.
struct ConversationEntry {
    CConversationRecord record;
    bool hasMessage = false;
};
using ConversationEntries = std::map<std::string, ConversationEntry>;

std::string EntryKey(std::string_view targetId, int32_t type) {
    std::string key(targetId);
    key += static_cast<char>(type);
    return key;
}

// Binds the row filter's values: its own arguments, then the conversation types.
void BindRowFilter(CStatement& st, const std::vector<std::string>& rowArgs, const int32_t* types, int count) {
    int next = 1;
    for (const auto& arg : rowArgs) st.BindString(next++, arg);
    for (int i = 0; i < count; ++i) st.BindInt(next++, types[i]);
}

// A conversation row's columns from `first` on: target_id, conversation_title,
// draft_message, category_id, is_top, last_time, extra_column1.
void ReadRowColumns(const CStatement& st, int first, int64_t now, CConversationRecord& r) {
    r.targetId.Assign(st.ColumnText(first));
    r.title.Assign(st.ColumnText(first + 1));
    r.draft.Assign(st.ColumnText(first + 2));
    r.conversationType = static_cast<int32_t>(st.ColumnInt(first + 3));
    r.isTop = st.ColumnIsNull(first + 4) ? 0 : static_cast<int32_t>(st.ColumnInt(first + 4));
    r.lastTime = st.ColumnIsNull(first + 5) ? now : st.ColumnInt(first + 5);
    r.refusalStatus = static_cast<int32_t>(st.ColumnInt(first + 6));
}

// The latest message's columns from `first` on: id, clazz_name, sender_id,
// message_direction, read_status, send_status, receive_time, send_time, extra_column4.
void ReadLatestColumns(const CStatement& st, int first, CConversationRecord& r) {
    CMessageRecord& m = r.latestMessage;
    m.targetId = r.targetId;
    m.conversationType = r.conversationType;
    m.messageId = st.ColumnInt(first);
    m.objectName.Assign(st.ColumnText(first + 1));
    m.senderId.Assign(st.ColumnText(first + 2));
    m.direction = st.ColumnInt(first + 3) != 0;
    m.readStatus = st.ColumnIsNull(first + 4) ? 1 : static_cast<int32_t>(st.ColumnInt(first + 4));
    m.sendStatus = st.ColumnIsNull(first + 5) ? SendStatus::kSent : static_cast<int32_t>(st.ColumnInt(first + 5));
    m.receiveTime = st.ColumnInt(first + 6);
    m.sendTime = st.ColumnInt(first + 7);
    m.pushText.Assign(st.ColumnText(first + 8));
    r.senderId = m.senderId;
}

// Push-block state: 100 blocked; 1 (not blocked) and 0 (never set) show as 0.
int32_t ShownBlockPush(int64_t value) { return value == 1 ? 0 : static_cast<int32_t>(value); }

// The order of a conversation's key (its target id followed by its type as one char),
// without making the key.
bool KeyBefore(const CConversationRecord& a, const CConversationRecord& b) {
    const std::string_view x = a.targetId.View();
    const std::string_view y = b.targetId.View();
    const size_t common = std::min(x.size(), y.size());
    if (common) {
        const int order = std::memcmp(x.data(), y.data(), common);
        if (order) return order < 0;
    }
    auto byteAt = [common](std::string_view text, int32_t type) {
        return static_cast<unsigned char>(common < text.size() ? text[common] : static_cast<char>(type));
    };
    const unsigned char p = byteAt(x, a.conversationType);
    const unsigned char q = byteAt(y, b.conversationType);
    if (p != q) return p < q;
    return x.size() < y.size();
}

bool ReadConversationRows(CMessageStore& store, int64_t now, const std::string& rowFilter,
                          const std::vector<std::string>& rowArgs, const int32_t* types, int count,
                          ConversationEntries* entries) {
    CStatement rows(store,
                    "SELECT target_id, conversation_title, draft_message, category_id, is_top, last_time, "
                    "extra_column1 FROM KWT_CONVERSATION WHERE " +
                        rowFilter,
                    false);
    BindRowFilter(rows, rowArgs, types, count);
    while (rows.Step() == SQLITE_ROW) {
        ConversationEntry entry;
        CConversationRecord& r = entry.record;
        ReadRowColumns(rows, 0, now, r);
        entries->emplace(EntryKey(r.targetId.View(), r.conversationType), std::move(entry));
    }
    return rows.LastResult() == SQLITE_DONE;
}

bool ReadLatestMessages(CMessageStore& store, const std::string& rowFilter, const std::vector<std::string>& rowArgs,
                        const int32_t* types, int count, ConversationEntries* entries) {
    // The latest message of the conversation (the greatest send time) and its unread
    // count. SQLite fills the bare columns from the row that holds the maximum.
    CStatement summary(store,
                       "SELECT target_id, category_id, SUM(CASE WHEN extra_column1 = 0 THEN 1 ELSE 0 END), "
                       "MAX(send_time), id, clazz_name, sender_id, message_direction, read_status, send_status, "
                       "receive_time, send_time, extra_column4 FROM KWT_MESSAGE WHERE " +
                           rowFilter + " GROUP BY target_id, category_id",
                       false);
    BindRowFilter(summary, rowArgs, types, count);
    while (summary.Step() == SQLITE_ROW) {
        auto it = entries->find(EntryKey(summary.ColumnText(0), static_cast<int32_t>(summary.ColumnInt(1))));
        if (it == entries->end()) continue;
        it->second.hasMessage = true;
        it->second.record.unreadCount = static_cast<int32_t>(summary.ColumnInt(2));
        ReadLatestColumns(summary, 4, it->second.record);
    }
    return summary.LastResult() == SQLITE_DONE;
}

void ReadSenders(CMessageStore& store, ConversationEntries* entries) {
    // Sender names, portraits and settings in one query.
    std::set<std::string> senders;
    std::multimap<std::string_view, CConversationRecord*> bySender;
    for (auto& [key, entry] : *entries) {
        if (!entry.hasMessage) continue;
        senders.insert(entry.record.senderId.ToString());
        bySender.emplace(entry.record.senderId.View(), &entry.record);
    }
    if (senders.empty()) return;
    CStatement users(store,
                     "SELECT user_id, user_name, portrait_url, user_settings FROM KWT_USER WHERE user_id IN (" +
                         Placeholders(senders.size()) + ")",
                     false);
    int next = 1;
    for (const auto& id : senders) users.BindString(next++, id);
    while (users.Step() == SQLITE_ROW) {
        auto [first, last] = bySender.equal_range(users.ColumnText(0));
        for (auto it = first; it != last; ++it) {
            CConversationRecord& r = *it->second;
            r.senderName.Assign(users.ColumnText(1));
            r.senderPortrait.Assign(users.ColumnText(2));
            r.senderSettings.Assign(CutAfterLastBrace(users.ColumnText(3)));
        }
    }
}

void ReadPushBlock(CMessageStore& store, ConversationEntries* entries) {
    std::set<std::string> privateTargets;
    std::set<std::string> groupTargets;
    for (auto& [key, entry] : *entries) {
        const CConversationRecord& r = entry.record;
        if (r.conversationType == ConversationType::kPrivate)
            privateTargets.insert(r.targetId.ToString());
        else if (r.conversationType == ConversationType::kDiscussion || r.conversationType == ConversationType::kGroup)
            groupTargets.insert(r.targetId.ToString());
    }
    if (!privateTargets.empty()) {
        CStatement block(
            store,
            "SELECT user_id, block_push FROM KWT_USER WHERE user_id IN (" + Placeholders(privateTargets.size()) + ")",
            false);
        int next = 1;
        for (const auto& id : privateTargets) block.BindString(next++, id);
        // A user's state goes to every entry with that target id.
        std::multimap<std::string_view, CConversationRecord*> byTarget;
        for (auto& [key, entry] : *entries) byTarget.emplace(entry.record.targetId.View(), &entry.record);
        while (block.Step() == SQLITE_ROW) {
            auto [first, last] = byTarget.equal_range(block.ColumnText(0));
            for (auto it = first; it != last; ++it) it->second->notificationStatus = ShownBlockPush(block.ColumnInt(1));
        }
    }
    if (!groupTargets.empty()) {
        CStatement block(store,
                         "SELECT group_id, category_id, block_push FROM KWT_GROUP WHERE group_id IN (" +
                             Placeholders(groupTargets.size()) + ")",
                         false);
        int next = 1;
        for (const auto& id : groupTargets) block.BindString(next++, id);
        while (block.Step() == SQLITE_ROW) {
            auto it = entries->find(EntryKey(block.ColumnText(0), static_cast<int32_t>(block.ColumnInt(1))));
            if (it != entries->end()) it->second.record.notificationStatus = ShownBlockPush(block.ColumnInt(2));
        }
    }
}

void ReadLatestContents(CMessageStore& store, ConversationEntries* entries) {
    // The content of a single conversation's latest message.
    std::vector<int64_t> messageIds;
    std::unordered_map<int64_t, ConversationEntry*> byId;
    for (auto& [key, entry] : *entries) {
        if (!entry.hasMessage) continue;
        messageIds.push_back(entry.record.latestMessage.messageId);
        byId[entry.record.latestMessage.messageId] = &entry;
    }
    if (messageIds.empty()) return;
    CStatement contents(
        store, "SELECT id, content FROM KWT_MESSAGE WHERE id IN (" + Placeholders(messageIds.size()) + ")", false);
    for (size_t i = 0; i < messageIds.size(); ++i) contents.BindInt(static_cast<int>(i + 1), messageIds[i]);
    while (contents.Step() == SQLITE_ROW) {
        auto it = byId.find(contents.ColumnInt(0));
        if (it != byId.end())
            it->second->record.latestMessage.content.Assign(CutAfterLastBrace(contents.ColumnText(1)));
    }
}

void OrderConversations(ConversationEntries* entries, std::unique_ptr<CConversationRecord[]>* out, size_t* outCount) {
    std::vector<ConversationEntry*> ordered;
    for (auto& [key, entry] : *entries) {
        CConversationRecord& r = entry.record;
        if (!entry.hasMessage) {
            r.latestMessage.messageId = -1;
            r.latestMessage.sendTime = r.lastTime;
        }
        ordered.push_back(&entry);
    }
    // Pinned first; within each group the newest first.
    std::stable_sort(ordered.begin(), ordered.end(), [](const ConversationEntry* a, const ConversationEntry* b) {
        return Kestwin::ConversationEntryBefore(a->record, b->record);
    });
    out->reset(new CConversationRecord[ordered.size()]);
    *outCount = ordered.size();
    for (size_t i = 0; i < ordered.size(); ++i) (*out)[i] = std::move(ordered[i]->record);
}

// The conversations that `rowFilter` selects: each row, its latest message and unread
// count, the sender, push-block state and the latest content, in list order. The
// functions here run under the store mutex, held by their caller.
int FillConversations(CMessageStore& store, int64_t now, const std::string& rowFilter,
                      const std::vector<std::string>& rowArgs, const int32_t* types, int count,
                      std::unique_ptr<CConversationRecord[]>* out, size_t* outCount) {
    // rowFilter selects the conversation rows: "target_id = ? AND category_id = ?" with
    // rowArgs and types[0].
    *outCount = 0;
    ConversationEntries entries;
    if (!ReadConversationRows(store, now, rowFilter, rowArgs, types, count, &entries)) return 0;
    if (entries.empty()) return 1;
    if (!ReadLatestMessages(store, rowFilter, rowArgs, types, count, &entries)) return 0;
    ReadSenders(store, &entries);
    ReadPushBlock(store, &entries);
    ReadLatestContents(store, &entries);
    OrderConversations(&entries, out, outCount);
    return 1;
}

// Pinned first; within each group the newest first; equals in the order of their keys.
// The records are sorted by index, then moved along each cycle of the order.
void SortInListOrder(CConversationRecord* records, size_t filled) {
    std::vector<uint32_t> order(filled);
    for (size_t i = 0; i < filled; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [records](uint32_t a, uint32_t b) {
        const CConversationRecord& x = records[a];
        const CConversationRecord& y = records[b];
        if (Kestwin::ConversationEntryBefore(x, y)) return true;
        if (Kestwin::ConversationEntryBefore(y, x)) return false;
        return KeyBefore(x, y);
    });
    std::vector<bool> placed(filled, false);
    for (size_t start = 0; start < filled; ++start) {
        if (placed[start]) continue;
        CConversationRecord held = std::move(records[start]);
        size_t at = start;
        while (order[at] != start) {
            records[at] = std::move(records[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        records[at] = std::move(held);
        placed[at] = true;
    }
}

// The conversation list of `types`, in list order, into an array for the caller;
// `countsKept`: the file's counts are in and may be read.
bool ReadConversationList(CMessageStore& store, int64_t now, bool countsKept, const int32_t* types, int count,
                          std::unique_ptr<CConversationRecord[]>* out, size_t* outCount) {
    // One statement reads each conversation's row, its counts, its latest message by
    // key, that message's sender and the push-block state; nothing walks messages. The
    // types are numbered parameters, named again where the push-block state asks
    // whether another conversation of the same target is in the list.
    *outCount = 0;
    std::string typeList;
    for (int i = 1; i <= count; ++i) typeList += (i > 1 ? ",?" : "?") + std::to_string(i);
    const std::string group = Sql(ConversationType::kGroup);
    const std::string groupTypes = "(" + Sql(ConversationType::kDiscussion) + ", " + group + ")";
    const std::string privateType = Sql(ConversationType::kPrivate);
    // The fixed group-list conversation is shown by the list's owner, not as a row.
    const std::string rows = " WHERE c.category_id IN (" + typeList + ") AND NOT (c.category_id = " + group +
                             " AND c.target_id = '" + CMessageStore::kGroupListTargetId + "')";
    size_t capacity = 0;
    {
        CStatement total(store, "SELECT COUNT(*) FROM KWT_CONVERSATION c" + rows, false);
        for (int i = 0; i < count; ++i) total.BindInt(i + 1, types[i]);
        if (total.Step() != SQLITE_ROW) return false;
        capacity = static_cast<size_t>(total.ColumnInt(0));
    }
    if (capacity == 0) return true;
    // While an older file is counted its counts are not to be trusted: each unread
    // count and latest message is looked up in the messages' indexes instead.
    const std::string unreadCount = !countsKept ? "(SELECT COUNT(*) FROM KWT_MESSAGE u WHERE u.category_id = "
                                                  "c.category_id AND u.target_id = c.target_id AND u.extra_column1 = 0)"
                                                : "k.unread_count";
    const std::string countsJoin =
        !countsKept ? "LEFT JOIN KWT_MESSAGE m ON m.id = (SELECT MAX(l.id) FROM KWT_MESSAGE l WHERE l.target_id = "
                      "c.target_id AND l.category_id = c.category_id)"
                    : "LEFT JOIN KWT_COUNTS k ON k.target_id = c.target_id AND k.category_id = c.category_id "
                      "LEFT JOIN KWT_MESSAGE m ON m.id = k.latest_id";
    // A user's push-block state goes to every conversation of its id when a private
    // conversation of that id is listed; a group's to the conversation of its id and
    // type when a discussion or group of that id is listed, before the user's.
    CStatement st(
        store,
        "SELECT c.target_id, c.conversation_title, c.draft_message, c.category_id, c.is_top, c.last_time, "
        "c.extra_column1, " +
            unreadCount +
            ", m.id, m.clazz_name, m.sender_id, m.message_direction, "
            "m.read_status, m.send_status, m.receive_time, m.send_time, m.extra_column4, m.content, s.user_id, "
            "s.user_name, s.portrait_url, s.user_settings, CASE WHEN g.group_id IS NOT NULL AND "
            "(c.category_id IN " +
            groupTypes +
            " OR EXISTS (SELECT 1 FROM KWT_CONVERSATION q WHERE "
            "q.target_id = c.target_id AND q.category_id IN " +
            groupTypes + " AND q.category_id IN (" + typeList +
            "))) THEN IFNULL(g.block_push, 0) WHEN u.user_id IS NOT NULL AND (c.category_id = " + privateType +
            " OR (" + privateType + " IN (" + typeList +
            ") AND EXISTS (SELECT 1 FROM KWT_CONVERSATION p WHERE p.target_id = c.target_id AND "
            "p.category_id = " +
            privateType + "))) THEN IFNULL(u.block_push, 0) ELSE 0 END FROM KWT_CONVERSATION c " + countsJoin +
            " LEFT JOIN KWT_USER s ON m.id IS NOT NULL AND "
            "s.user_id = IFNULL(m.sender_id, '') LEFT JOIN KWT_USER u ON u.user_id = c.target_id "
            "LEFT JOIN KWT_GROUP g ON g.group_id = c.target_id AND g.category_id = c.category_id" +
            rows,
        false);
    for (int i = 0; i < count; ++i) st.BindInt(i + 1, types[i]);
    // Read straight into the array handed out: hundreds of records are not copied
    // through a growing vector on their way.
    std::unique_ptr<CConversationRecord[]> records(new CConversationRecord[capacity]);
    size_t filled = 0;
    while (filled < capacity && st.Step() == SQLITE_ROW) {
        CConversationRecord& r = records[filled++];
        ReadRowColumns(st, 0, now, r);
        r.notificationStatus = ShownBlockPush(st.ColumnInt(22));
        if (st.ColumnIsNull(8)) {
            r.latestMessage.messageId = -1;
            r.latestMessage.sendTime = r.lastTime;
            continue;
        }
        r.unreadCount = static_cast<int32_t>(st.ColumnInt(7));
        ReadLatestColumns(st, 8, r);
        r.latestMessage.content.Assign(CutAfterLastBrace(st.ColumnText(17)));
        if (!st.ColumnIsNull(18)) {
            r.senderName.Assign(st.ColumnText(19));
            r.senderPortrait.Assign(st.ColumnText(20));
            r.senderSettings.Assign(CutAfterLastBrace(st.ColumnText(21)));
        }
    }
    if (filled < capacity && st.LastResult() != SQLITE_DONE) return false;
    SortInListOrder(records.get(), filled);
    *out = std::move(records);
    *outCount = filled;
    return true;
}

}  // namespace

int CMessageStore::GetConversationList(const int32_t* types, int count, CConversationRecord** records,
                                       int* recordCount) {
    if (!types || count < 1 || !records || !recordCount) return 0;
    Lock guard(*this, true);
    if (!db_) return 0;
    std::unique_ptr<CConversationRecord[]> list;
    size_t listCount = 0;
    const bool countsKept = TakeCountsLocked();
    if (!ReadConversationList(*this, NowMs(), countsKept, types, count, &list, &listCount) || listCount == 0) return 0;
    *recordCount += static_cast<int>(listCount);
    *records = list.release();
    return 1;
}

int CMessageStore::GetConversation(const char* targetId, int32_t type, CConversationRecord* record) {
    if (!targetId || !record) return 0;
    Lock guard(*this, true);
    if (!db_) return 0;
    std::unique_ptr<CConversationRecord[]> list;
    size_t listCount = 0;
    if (!FillConversations(*this, NowMs(), "target_id = ? AND category_id = ?", {targetId}, &type, 1, &list,
                           &listCount) ||
        listCount == 0)
        return 0;
    *record = std::move(list[0]);
    return 1;
}

int CMessageStore::RemoveConversationLocked(const char* targetId, int32_t type) {
    ForgetConversationsLocked();
    CStatement remove(*this, "DELETE FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?", false);
    remove.BindText(1, targetId);
    remove.BindInt(2, type);
    bool first = remove.Run();
    bool second = CountedLocked([&]() REQUIRES(Mutex()) { return MarkUnseenReadLocked(targetId, type); });
    return first && second ? 1 : 0;
}

bool CMessageStore::MarkUnseenReadLocked(const char* targetId, int32_t type, int64_t newestId) {
    CStatement read(*this,
                    "UPDATE KWT_MESSAGE SET extra_column1 = 1, read_status = 1 WHERE target_id = ? AND "
                    "category_id = ? AND read_status = 0 AND id <= ?",
                    false);
    read.BindText(1, targetId);
    read.BindInt(2, type);
    read.BindInt(3, newestId);
    return read.Run() && CountUnreadLeftLocked(targetId, type);
}

bool CMessageStore::CountUnreadLeftLocked(const char* targetId, int32_t type) {
    // Marking reads changes no message's presence, so the latest stays; what is left
    // unread or unseen is counted in the partial indexes, so it costs what is left, not
    // the conversation. A conversation without messages has no row and gets none.
    CStatement counts(*this,
                      "UPDATE KWT_COUNTS SET unread_count = (SELECT COUNT(*) FROM KWT_MESSAGE u WHERE "
                      "u.category_id = ?2 AND u.target_id = ?1 AND u.extra_column1 = 0), unseen_count = "
                      "(SELECT COUNT(*) FROM KWT_MESSAGE s WHERE s.target_id = ?1 AND s.category_id = ?2 "
                      "AND s.read_status = 0) WHERE target_id = ?1 AND category_id = ?2",
                      false);
    counts.BindText(1, targetId);
    counts.BindInt(2, type);
    return counts.Run();
}

void CMessageStore::DeleteConversationAllLocked(const char* targetId, int32_t type, bool commit) {
    if (commit && !DeleteMayStartLocked()) return;
    ForgetConversationsLocked();
    const bool deleted = CountedLocked([&] {
        bool ok = true;
        for (const char* sql : {"DELETE FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?",
                                "DELETE FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ?",
                                "DELETE FROM KWT_COUNTS WHERE target_id = ? AND category_id = ?",
                                "DELETE FROM KWT_USER WHERE user_id = ? AND category_id = ?"}) {
            CStatement st(*this, sql, false);
            st.BindText(1, targetId);
            st.BindInt(2, type);
            ok = st.Run() && ok;
        }
        return ok;
    });
    if (deleted && commit) tx_.CommitWindowLocked();
}

int CMessageStore::ClearConversationsLocked(const int32_t* types, int count) {
    if (!types || count < 1 || !DeleteMayStartLocked()) return 0;
    ForgetConversationsLocked();
    std::string list = Placeholders(count);
    {
        CStatement rows(*this, "DELETE FROM KWT_CONVERSATION WHERE category_id IN (" + list + ")", false);
        for (int i = 0; i < count; ++i) rows.BindInt(i + 1, types[i]);
        if (!rows.Run()) return 0;
    }
    const bool cleared = CountedLocked([&] {
        bool ok = true;
        for (const char* table : {"KWT_MESSAGE", "KWT_COUNTS"}) {
            CStatement rows(*this, "DELETE FROM " + std::string(table) + " WHERE category_id IN (" + list + ")", false);
            for (int i = 0; i < count; ++i) rows.BindInt(i + 1, types[i]);
            ok = ok && rows.Run();
        }
        return ok;
    });
    return cleared && tx_.CommitWindowLocked() ? 1 : 0;
}

int CMessageStore::HandOverSetting(const std::string& owner, CMessageJournal::Mark mark) {
    if (!mark.targetId || !open_.load(std::memory_order_acquire)) return 0;
    // Whose file is open and its number, read together without a lock (the calling
    // thread, mostly the main one, never waits for the sending threads): the user is
    // published with the number of that user's file and cleared before it changes, so a
    // switch since the batch's check cannot hand the setting to the next file.
    uint64_t file = 0;
    if (!FileUserIs(owner, &file)) return 0;
    // An unread clear covers the messages stored before the call, not those that come
    // before the store's thread runs it: the newest id stored in this file bounds it.
    if (mark.kind == kUnreadClearedMark) {
        const bool known = newestFile_.load(std::memory_order_acquire) == file;
        mark.id = known ? newestId_.load(std::memory_order_relaxed) : INT64_MAX;
    }
    tx_.Defer([this, file, mark = std::move(mark)]() mutable {
        Mutex().AssertHeld("a setting handed over");
        // Handed over for a file that has closed since: it belonged there, not here.
        if (!db_ || tx_.FileSerial() != file) return;
        if (mark.kind == kUnreadClearedMark)
            mark.id = std::min(mark.id, NewestIdLocked(mark.targetId->c_str(), mark.conversationType));
        MarkedWriteLocked(mark, true);
    });
    return 1;
}

int CMessageStore::ClearUnreadStatus(const std::string& owner, const char* targetId, int32_t type) {
    return HandOverSetting(owner, MakeMark(kUnreadClearedMark, 0, 0, targetId, type));
}

int CMessageStore::SetConversationTop(const std::string& owner, const char* targetId, int32_t type, int top) {
    return HandOverSetting(owner, MakeMark(kTopMark, top ? NowMs() : 0, top, targetId, type));
}

int CMessageStore::GetDraft(const char* targetId, int32_t type, CDataBuffer* draft) {
    CStatement st(*this, "SELECT draft_message FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?", true);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    if (st.Step() != SQLITE_ROW) return 0;
    if (draft) draft->Assign(st.ColumnText(0));
    return 1;
}

int CMessageStore::SaveDraft(const std::string& owner, const char* targetId, int32_t type, const char* text) {
    return HandOverSetting(owner, MakeMark(kDraftMark, 0, 0, targetId, type, text));
}

int CMessageStore::GetTotalUnreadCount() {
    // Every conversation's unread rows but those of chat rooms and customer service
    // (rows without a type have no counts and were never counted).
    static const std::string kTotal = "SELECT IFNULL(SUM(unread_count), 0) FROM KWT_COUNTS WHERE category_id NOT IN (" +
                                      Sql(ConversationType::kChatRoom) + ", " +
                                      Sql(ConversationType::kCustomerService) + ")";
    // While an older file is counted, its unread rows are counted in their index.
    static const std::string kCounted =
        "SELECT COUNT(*) FROM KWT_MESSAGE WHERE extra_column1 = 0 AND category_id "
        "NOT IN (" +
        Sql(ConversationType::kChatRoom) + ", " + Sql(ConversationType::kCustomerService) + ")";
    Lock guard(*this, true);
    CStatement st(*this, TakeCountsLocked() ? kTotal : kCounted, false);
    return st.Step() == SQLITE_ROW ? static_cast<int>(st.ColumnInt(0)) : 0;
}

int CMessageStore::GetUnreadCount(const char* targetId, int32_t type) {
    CStatement st(
        *this, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ? AND extra_column1 = 0", true);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    return st.Step() == SQLITE_ROW ? static_cast<int>(st.ColumnInt(0)) : 0;
}

int CMessageStore::GetUnreadCountByTypes(const int32_t* types, int count) {
    if (!types || count < 1) return 0;
    CStatement st(
        *this,
        "SELECT COUNT(*) FROM KWT_MESSAGE WHERE extra_column1 = 0 AND category_id IN (" + Placeholders(count) + ")",
        true);
    for (int i = 0; i < count; ++i) st.BindInt(i + 1, types[i]);
    return st.Step() == SQLITE_ROW ? static_cast<int>(st.ColumnInt(0)) : 0;
}

int CMessageStore::SetConversationFlagLocked(const char* targetId, int32_t type, int value) {
    if (!ConversationExists(targetId, type, 0)) return 0;
    return MarkedWriteLocked(MakeMark(kConversationFlagMark, 0, value, targetId, type), true) ? 1 : 0;
}

int CMessageStore::SaveReadReceiptLocked(const char* targetId, int32_t type, int64_t time, const char* pendingFlag) {
    CStatement st(*this,
                  "UPDATE KWT_CONVERSATION SET extra_column2 = ?, extra_column4 = ? WHERE target_id = ? "
                  "AND category_id = ?",
                  false);
    st.BindInt(1, time);
    st.BindText(2, pendingFlag);
    st.BindText(3, targetId);
    st.BindInt(4, type);
    return st.Run() ? 1 : 0;
}

int CMessageStore::GetPendingReceipts(CReceiptRecord** records, int* recordCount) {
    if (!records || !recordCount) return 0;
    *records = nullptr;
    *recordCount = 0;
    std::vector<CReceiptRecord> rows;
    {
        CStatement st(*this,
                      "SELECT target_id, category_id, extra_column2 FROM KWT_CONVERSATION WHERE extra_column4 = '1'",
                      true);
        while (st.Step() == SQLITE_ROW) {
            CReceiptRecord& r = rows.emplace_back();
            r.targetId.Assign(st.ColumnText(0));
            r.conversationType = static_cast<int32_t>(st.ColumnInt(1));
            r.receiptTime = st.ColumnInt(2);
        }
        if (st.LastResult() != SQLITE_DONE) return 0;
    }
    *recordCount = static_cast<int>(rows.size());
    *records = HandOut(rows);
    return 1;
}

int CMessageStore::MarkReceiptReadLocked(const char* targetId, int32_t type, int64_t sendTime) {
    CStatement st(*this,
                  "UPDATE KWT_MESSAGE SET send_status = " + Sql(SendStatus::kRead) +
                      " WHERE target_id = ? AND category_id = ? AND send_status = " + Sql(SendStatus::kSent) +
                      " "
                      "AND send_time <= ?",
                  false);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    st.BindInt(3, sendTime);
    return st.Run() ? 1 : 0;
}

int CMessageStore::ConversationExists(const char* targetId, int32_t type, int lock) {
    CStatement st(*this, "SELECT 1 FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?", lock != 0);
    st.BindTextInPlace(1, targetId);
    st.BindInt(2, type);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

int CMessageStore::CreateConversation(const char* targetId, int32_t type, int lock) {
    if (!targetId) return 0;
    Lock guard(*this, lock != 0);
    if (ConversationExists(targetId, type, 0)) return 0;
    CStatement st(*this, "INSERT INTO KWT_CONVERSATION (target_id, category_id, last_time) VALUES (?, ?, ?)", false);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    st.BindInt(3, NowMs());
    return st.Run() ? 1 : 0;
}

int CMessageStore::SetConversationTitle(const char* targetId, int32_t type, const char* title, int lock) {
    Lock guard(*this, lock != 0);
    if (ConversationExists(targetId, type, 0)) {
        CStatement st(
            *this, "UPDATE KWT_CONVERSATION SET conversation_title = ? WHERE target_id = ? AND category_id = ?", false);
        st.BindText(1, title);
        st.BindText(2, targetId);
        st.BindInt(3, type);
        return st.Run() ? 1 : 0;
    }
    CStatement st(*this,
                  "INSERT INTO KWT_CONVERSATION (target_id, category_id, conversation_title, last_time) "
                  "VALUES (?, ?, ?, ?)",
                  false);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    st.BindText(3, title);
    st.BindInt(4, NowMs());
    return st.Run() ? 1 : 0;
}

// ---------------------------------------------------------------------------------
// Per-conversation counts

void CMessageStore::CountInsertLocked(const char* targetId, int32_t type, bool unread, int64_t id) {
    // A batch goes to few conversations, mostly one: a short list, searched from its end.
    for (auto it = countsDue_.rbegin(); it != countsDue_.rend(); ++it) {
        if (it->type == type && it->targetId == targetId) {
            it->unread += unread ? 1 : 0;
            it->unseen += 1;
            it->latestId = id;
            return;
        }
    }
    countsDue_.push_back({targetId, type, unread ? 1 : 0, 1, id});
}

bool CMessageStore::WriteCountsLocked() {
    // A new message's id is the greatest yet (ids are never reused), so it is the latest.
    // The counts are no message: the same millisecond's rows stay as they were.
    const int64_t changesBefore = db_ ? sqlite3_total_changes64(db_) : 0;
    bool ok = true;
    for (const CountChange& change : countsDue_) {
        CStatement st(*this,
                      "INSERT INTO KWT_COUNTS (target_id, category_id, unread_count, unseen_count, latest_id) "
                      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (target_id, category_id) DO UPDATE SET "
                      "unread_count = unread_count + ?3, unseen_count = unseen_count + ?4, latest_id = ?5",
                      false);
        st.BindString(1, change.targetId);
        st.BindInt(2, change.type);
        st.BindInt(3, change.unread);
        st.BindInt(4, change.unseen);
        st.BindInt(5, change.latestId);
        ok = ok && st.Run();
    }
    countsDue_.clear();
    if (db_) sameMs_.Unchanged(db_, changesBefore);
    return ok;
}

bool CMessageStore::RecountLocked(const char* targetId, int32_t type) {
    // After a write over a whole conversation: what is left unread or unseen is read
    // back through the partial indexes, so it costs what is left, not the messages.
    {
        CStatement drop(*this, "DELETE FROM KWT_COUNTS WHERE target_id = ? AND category_id = ?", false);
        drop.BindText(1, targetId);
        drop.BindInt(2, type);
        if (!drop.Run()) return false;
    }
    CStatement count(*this, storeschema::kCountsRecountSql, false);
    count.BindText(1, targetId);
    count.BindInt(2, type);
    return count.Run();
}

bool CMessageStore::CountedLocked(const std::function<bool()>& writes) {
    // Nested in an open commit window the writes join it; on their own the savepoint is
    // their transaction.
    if (!db_ || !messagestore::Run(*this, "SAVEPOINT counted")) return false;
    if (writes() && messagestore::Run(*this, "RELEASE counted")) return true;
    sameMs_.Forget();
    if (messagestore::Run(*this, "ROLLBACK TO counted"))
        messagestore::Run(*this, "RELEASE counted");
    else if (!sqlite3_get_autocommit(db_))
        messagestore::Run(*this, "ROLLBACK");
    return false;
}

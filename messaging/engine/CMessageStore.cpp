#include "messaging/engine/CMessageStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "messaging/engine/CStatement.h"
#include "messaging/engine/EngineClock.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/Md5.h"
#include "messaging/engine/StoreSchema.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace {

// Statements with run-time texts kept per open file; beyond this they are finalized
// instead of kept.
constexpr size_t kMaxCachedStatements = 256;

using Kestwin::CutAfterLastBrace;
using Kestwin::NowMs;

// Whole seconds times 1000, as the version row records it.
int64_t NowWholeSecondsMs()
{
    return static_cast<int64_t>(Kestwin::engineClock().Now()) * 1000;
}

std::string Placeholders(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += i ? ",?" : "?";
    return text;
}

bool IsPublicService(int32_t type)
{
    return type == 7 || type == 8;
}

// Push-block rows of these conversation types live in KWT_USER, the others in KWT_GROUP.
bool BlockPushInUserTable(int32_t type)
{
    return type == 1 || type == 5 || type == 7 || type == 8;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string JoinLines(const std::vector<std::string>& ids)
{
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            text += '\n';
        text += ids[i];
    }
    return text;
}

template <typename T>
T* HandOut(std::vector<T>& rows)
{
    T* array = new T[rows.size()];
    for (size_t i = 0; i < rows.size(); ++i)
        array[i] = std::move(rows[i]);
    return array;
}

}  // namespace

// Holds the store mutex for a scope when `lock` is set; otherwise requires that the
// calling thread already holds it.
class CMessageStore::Lock {
public:
    Lock(CMessageStore& store, bool lock) : store_(store), locked_(lock)
    {
        if (lock)
            store_.mutex_.lock();
        else
            store_.mutex_.AssertHeld("an operation called without the lock flag");
    }
    ~Lock()
    {
        if (locked_)
            store_.mutex_.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CMessageStore& store_;
    bool locked_;
};

CMessageStore::CMessageStore() = default;

CMessageStore::~CMessageStore()
{
    std::lock_guard<CStoreMutex> guard(mutex_);
    CloseLocked();
}

CMessageStore& CMessageStore::GetInstance()
{
    static CMessageStore store;
    return store;
}

// ---------------------------------------------------------------------------------
// Statement cache

namespace {

sqlite3_stmt* PopIdle(std::vector<sqlite3_stmt*>& idle)
{
    if (idle.empty())
        return nullptr;
    sqlite3_stmt* stmt = idle.back();
    idle.pop_back();
    return stmt;
}

}  // namespace

sqlite3_stmt* CMessageStore::TakeCachedStatement(const char* literal)
{
    auto it = literalCache_.find(literal);
    return it == literalCache_.end() ? nullptr : PopIdle(it->second);
}

sqlite3_stmt* CMessageStore::TakeCachedStatement(const std::string& sql)
{
    auto it = textCache_.find(sql);
    if (it == textCache_.end())
        return nullptr;
    sqlite3_stmt* stmt = PopIdle(it->second);
    if (stmt)
        --textCacheSize_;
    return stmt;
}

void CMessageStore::ReturnCachedStatement(const char* literal, sqlite3_stmt* stmt)
{
    // A statement prepared on a file that has since been closed is finalized with it.
    if (sqlite3_db_handle(stmt) != db_) {
        sqlite3_finalize(stmt);
        return;
    }
    literalCache_[literal].push_back(stmt);
}

void CMessageStore::ReturnCachedStatement(std::string sql, sqlite3_stmt* stmt)
{
    // Texts built with parameter lists vary with the list length; keep a bounded number.
    if (sqlite3_db_handle(stmt) != db_ || textCacheSize_ >= kMaxCachedStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    textCache_[std::move(sql)].push_back(stmt);
    ++textCacheSize_;
}

void CMessageStore::FinalizeCachedStatements()
{
    for (auto& entry : literalCache_)
        for (sqlite3_stmt* stmt : entry.second)
            sqlite3_finalize(stmt);
    for (auto& entry : textCache_)
        for (sqlite3_stmt* stmt : entry.second)
            sqlite3_finalize(stmt);
    literalCache_.clear();
    textCache_.clear();
    textCacheSize_ = 0;
}

// ---------------------------------------------------------------------------------
// File and schema

int CMessageStore::CloseLocked()
{
    FinalizeCachedStatements();
    if (!db_)
        return 1;
    sqlite3* db = db_;
    // Whatever happens, the store forgets the handle: a file that refuses to close must
    // never stay in use under the next user's id. SQLite closes a refused handle once
    // its last statement is finalized.
    db_ = nullptr;
    userId_.clear();
    path_.clear();
    if (sqlite3_close(db) == SQLITE_OK)
        return 1;
    sqlite3_close_v2(db);
    return 0;
}

int CMessageStore::Close()
{
    std::lock_guard<CStoreMutex> guard(mutex_);
    return CloseLocked();
}

int CMessageStore::Open(const char* folder, const char* userId)
{
    if (!folder || !userId)
        return 0;
    // The mutex is held across close and open: other threads never see a half-switched
    // store, and no statement runs on the old handle while it closes.
    std::lock_guard<CStoreMutex> guard(mutex_);
    if (db_ && userId_ == userId)
        return 1;

    std::string path;
    if (*folder == '\0') {
        path = ":memory:";
    } else {
        auto userFolder = base::confinedJoin(folder, userId);
        if (!userFolder) {
            CloseLocked();
            return 0;
        }
        path = (*userFolder / "storage").string();
    }

    if (!CloseLocked())
        return 0;

    sqlite3* db = OpenFile(path);
    if (!db && path != ":memory:") {
        // A file that is not a readable store would take every later write and lose
        // it. It is kept aside for a look, and the user starts with a new store.
        const std::string aside = path + ".corrupt";
        base::moveFile(path, aside);
        base::moveFile(path + "-wal", aside + "-wal");
        std::error_code ignored;
        std::filesystem::remove(path + "-shm", ignored);
        LOG_WARN("message store was unreadable; kept aside as " << aside << " and started anew");
        db = OpenFile(path);
    }
    if (!db)
        return 0;

    db_ = db;
    userId_ = userId;
    path_ = path;

    if (ReadVersionLocked().empty() && !CreateNewFileLocked()) {
        CloseLocked();
        return 0;
    }
    // A file that cannot take them (an old table form) is read without them.
    for (const char* sql : storeschema::kReadIndexSql)
        sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    FailSendingMessagesLocked();
    return 1;
}

sqlite3* CMessageStore::OpenFile(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // A write-ahead log with normal syncing: a killed process loses no committed
    // transaction, and writers do not block readers.
    sqlite3_busy_timeout(db, 2000);
    bool readable = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                                 nullptr) == SQLITE_OK;
    // Reads of a large store (read marking and unread counts walk many rows) stay in
    // memory instead of copying pages out of the file again and again.
    sqlite3_exec(db, "PRAGMA cache_size=-16384;", nullptr, nullptr, nullptr);
    // The schema must read, and its pages check out: a damaged file shows here rather
    // than in writes that fail one by one later.
    readable = readable && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (readable) {
        sqlite3_stmt* check = nullptr;
        readable = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) == SQLITE_OK &&
                   sqlite3_step(check) == SQLITE_ROW &&
                   std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
    }
    if (!readable) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

int CMessageStore::IsOpen()
{
    std::lock_guard<CStoreMutex> guard(mutex_);
    return db_ ? 1 : 0;
}

std::string CMessageStore::UserId()
{
    std::lock_guard<CStoreMutex> guard(mutex_);
    return userId_;
}

std::string CMessageStore::ReadVersionLocked()
{
    {
        CStatement exists(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'KWT_VERSION'", false);
        if (exists.Step() != SQLITE_ROW)
            return {};
    }
    CStatement version(*this, "SELECT database_version FROM KWT_VERSION", false);
    return version.Step() == SQLITE_ROW ? std::string(version.ColumnText(0)) : std::string();
}

bool CMessageStore::CreateNewFileLocked()
{
    // One transaction: a file is either new and complete or untouched.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    for (const auto& table : storeschema::NewestTables()) {
        ok = ok && sqlite3_exec(db_, table.createSql, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (std::string_view(table.name) == "KWT_MESSAGE")
            ok = ok && sqlite3_exec(db_, storeschema::kIndexSql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!ok) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    {
        CStatement clear(*this, "DELETE FROM KWT_VERSION", false);
        clear.Run();
    }
    {
        CStatement row(*this, "INSERT INTO KWT_VERSION (database_version, sdk_version, create_time) VALUES (?, ?, ?)", false);
        row.BindText(1, storeschema::kNewestVersion);
        row.BindText(2, storeschema::kNewestSdkVersion);
        row.BindInt(3, NowWholeSecondsMs());
        row.Run();
    }
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

int CMessageStore::SaveSession(const char* sessionId)
{
    CStatement st(*this,
                  "INSERT OR REPLACE INTO KWT_SESSION (target_id, category_id, session_id, session_time) "
                  "VALUES (?, 1, ?, ?)",
                  true);
    st.BindString(1, userId_);
    st.BindText(2, sessionId);
    st.BindInt(3, NowMs());
    return st.Run() ? 1 : 0;
}

int CMessageStore::Exec(const char* sql, int lock)
{
    if (!sql)
        return 0;
    Lock guard(*this, lock != 0);
    if (!db_)
        return 0;
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 1 : 0;
}

int CMessageStore::TableExists(const char* name)
{
    CStatement st(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", true);
    st.BindText(1, name);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

// ---------------------------------------------------------------------------------
// Messages

int CMessageStore::FindDuplicate(bool direction, const char* content, int64_t sendTime, const char* senderId,
                                 const char* targetId, int32_t type)
{
    CStatement st(*this,
                  "SELECT 1 FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ? AND send_time = ? "
                  "AND content IS ? AND sender_id IS ? AND message_direction = ? LIMIT 1",
                  !mutex_.HeldByCurrentThread());
    st.BindText(1, targetId);
    st.BindInt(2, type);
    st.BindInt(3, sendTime);
    st.BindText(4, content);
    st.BindText(5, senderId);
    st.BindInt(6, direction ? 1 : 0);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

int64_t CMessageStore::InsertMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                                     const char* content, const char* pushText, const char* pushData, bool direction,
                                     int unreadFlag, int sendStatus, int64_t receiveTime, int64_t sendTime,
                                     int64_t clockOffset, bool* conversationCreated)
{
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
    Lock guard(*this, true);
    const bool transaction = db_ && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    int64_t id = InsertMessageLocked(m, conversationCreated);
    if (transaction && (id == kWriteFailed || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (id != kDuplicate) {
            id = kWriteFailed;
            if (conversationCreated)
                *conversationCreated = false;
        }
    }
    return id;
}

int CMessageStore::InsertMessages(const std::vector<NewMessage>& messages, std::vector<int64_t>* ids,
                                  std::vector<bool>* created)
{
    Lock guard(*this, true);
    if (ids)
        ids->assign(messages.size(), -1);
    if (created)
        created->assign(messages.size(), false);
    if (!db_)
        return 0;
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 0;
    std::vector<int64_t> newIds(messages.size(), -1);
    std::vector<bool> newCreated(messages.size(), false);
    bool failed = false;
    for (size_t i = 0; i < messages.size() && !failed; ++i) {
        bool made = false;
        newIds[i] = InsertMessageLocked(messages[i], &made);
        newCreated[i] = made;
        failed = newIds[i] == kWriteFailed;
    }
    if (failed || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    if (ids)
        *ids = std::move(newIds);
    if (created)
        *created = std::move(newCreated);
    return 1;
}

int64_t CMessageStore::InsertMessageLocked(const NewMessage& m, bool* conversationCreated)
{
    if (conversationCreated)
        *conversationCreated = false;
    if (!db_)
        return kWriteFailed;

    int64_t now = NowMs();
    int64_t adjusted = now - m.clockOffset;
    int64_t stamp = adjusted >= kFiveYearsMs ? adjusted : now;
    int64_t sendTime = m.sendTime ? m.sendTime : stamp;
    int64_t receiveTime = m.receiveTime ? m.receiveTime : stamp;

    const char* senderId = m.senderId;
    int unreadFlag = m.unreadFlag;
    if (!m.direction) {
        senderId = userId_.c_str();
        unreadFlag = 1;
    }
    if (m.conversationType == 4)
        unreadFlag = 1;

    if (FindDuplicate(m.direction, m.content, sendTime, senderId, m.targetId, m.conversationType))
        return kDuplicate;

    int64_t id;
    {
        CStatement insert(*this,
                          "INSERT INTO KWT_MESSAGE (target_id, category_id, clazz_name, sender_id, content, "
                          "message_direction, read_status, send_status, receive_time, send_time, extra_column1, "
                          "extra_column4, extra_column6) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
                          false);
        insert.BindText(1, m.targetId);
        insert.BindInt(2, m.conversationType);
        insert.BindText(3, m.objectName);
        insert.BindText(4, senderId);
        insert.BindText(5, m.content);
        insert.BindInt(6, m.direction ? 1 : 0);
        insert.BindInt(7, m.sendStatus);
        insert.BindInt(8, receiveTime);
        insert.BindInt(9, sendTime);
        insert.BindInt(10, unreadFlag);
        insert.BindText(11, m.pushText);
        insert.BindText(12, m.pushData);
        if (!insert.Run())
            return kWriteFailed;
        id = sqlite3_last_insert_rowid(db_);
    }

    bool created = false;
    if (!ConversationExists(m.targetId, m.conversationType, 0)) {
        bool publicService = IsPublicService(m.conversationType);
        if (!publicService || UserExists(m.targetId, m.conversationType, 0)) {
            created = CreateConversation(m.targetId, m.conversationType, 0) != 0;
            if (publicService) {
                CStatement titles(*this,
                                  "UPDATE KWT_CONVERSATION SET conversation_title = (SELECT u.user_name FROM KWT_USER u "
                                  "WHERE u.user_id = KWT_CONVERSATION.target_id AND u.category_id = "
                                  "KWT_CONVERSATION.category_id) WHERE category_id IN (7, 8) AND EXISTS (SELECT 1 FROM "
                                  "KWT_USER u WHERE u.user_id = KWT_CONVERSATION.target_id AND u.category_id = "
                                  "KWT_CONVERSATION.category_id)",
                                  false);
                titles.Run();
                if (conversationCreated)
                    *conversationCreated = created;
                return id;
            }
        }
    }
    if (m.conversationType == 3 && !ConversationExists(kGroupListTargetId, 3, 0)) {
        created = CreateConversation(kGroupListTargetId, 3, 0) != 0;
        SetConversationTitle(kGroupListTargetId, 3, kGroupListTitle, 0);
    }
    if (conversationCreated)
        *conversationCreated = created;
    return id;
}

int CMessageStore::GetHistoryMessages(const char* targetId, int32_t type, int64_t oldestMessageId, int count,
                                      CMessageRecord** records, int* recordCount)
{
    if (records)
        *records = nullptr;
    if (recordCount)
        *recordCount = 0;
    Lock guard(*this, true);
    if (!db_ || !records || !recordCount)
        return 0;

    // Paging goes by (send_time, id) so that messages sharing a millisecond are
    // neither skipped nor repeated between pages.
    bool fromNewest = oldestMessageId == -1;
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

    static constexpr const char* kColumns =
        "SELECT sender_id, clazz_name, content, extra_content, extra_column4, extra_column6, id, "
        "message_direction, read_status, send_status, send_time, receive_time FROM KWT_MESSAGE ";
    std::string sql = std::string(kColumns) +
                      (fromNewest ? "WHERE target_id = ? AND category_id = ? AND send_time IS NOT NULL "
                                  : "WHERE target_id = ? AND category_id = ? AND (send_time, id) < (?, ?) ") +
                      "ORDER BY send_time DESC, id DESC LIMIT ?";
    std::vector<CMessageRecord> rows;
    bool complete;
    {
        CStatement select(*this, sql, false);
        select.BindText(1, targetId);
        select.BindInt(2, type);
        int next = 3;
        if (!fromNewest) {
            select.BindInt(next++, boundaryTime);
            select.BindInt(next++, oldestMessageId);
        }
        select.BindInt(next, count);
        while (select.Step() == SQLITE_ROW) {
            CMessageRecord& r = rows.emplace_back();
            r.targetId.Assign(targetId);
            r.senderId.Assign(select.ColumnText(0));
            r.objectName.Assign(select.ColumnText(1));
            r.content.Assign(CutAfterLastBrace(select.ColumnText(2)));
            r.extra.Assign(select.ColumnText(3));
            r.pushText.Assign(select.ColumnText(4));
            r.pushData.Assign(select.ColumnText(5));
            r.conversationType = type;
            r.messageId = select.ColumnInt(6);
            r.direction = select.ColumnInt(7) != 0;
            r.readStatus = static_cast<int32_t>(select.ColumnInt(8));
            r.sendStatus = static_cast<int32_t>(select.ColumnInt(9));
            r.sendTime = select.ColumnInt(10);
            r.receiveTime = select.ColumnInt(11);
        }
        complete = select.LastResult() == SQLITE_DONE;
    }
    *recordCount = static_cast<int>(rows.size());
    *records = HandOut(rows);

    if (!fromNewest)
        return complete ? 1 : 0;
    CStatement unread(*this,
                      "UPDATE KWT_MESSAGE SET extra_column1 = 1 WHERE target_id = ? AND category_id = ? "
                      "AND extra_column1 = 0",
                      false);
    unread.BindText(1, targetId);
    unread.BindInt(2, type);
    bool first = unread.Run();
    CStatement read(*this,
                    "UPDATE KWT_MESSAGE SET read_status = 1 WHERE target_id = ? AND category_id = ? AND read_status = 0",
                    false);
    read.BindText(1, targetId);
    read.BindInt(2, type);
    bool second = read.Run();
    return first && second ? 1 : 0;
}

int64_t CMessageStore::GetMessageSendTime(int64_t messageId)
{
    CStatement st(*this, "SELECT send_time FROM KWT_MESSAGE WHERE id = ?", true);
    st.BindInt(1, messageId);
    return st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 0;
}

int64_t CMessageStore::GetLatestSendTime()
{
    CStatement st(*this, "SELECT MAX(send_time) FROM KWT_MESSAGE", true);
    return st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 0;
}

int CMessageStore::SetSendResult(int64_t messageId, int64_t sendTime)
{
    if (sendTime) {
        CStatement st(*this, "UPDATE KWT_MESSAGE SET send_time = ?, send_status = 30 WHERE id = ?", true);
        st.BindInt(1, sendTime);
        st.BindInt(2, messageId);
        return st.Run() ? 1 : 0;
    }
    CStatement st(*this, "UPDATE KWT_MESSAGE SET send_status = 20 WHERE id = ?", true);
    st.BindInt(1, messageId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::SetMessageExtra(int64_t messageId, const char* text)
{
    CStatement st(*this, "UPDATE KWT_MESSAGE SET extra_content = ? WHERE id = ?", true);
    st.BindText(1, text);
    st.BindInt(2, messageId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::SetReceivedStatus(int64_t messageId, int status)
{
    CStatement st(*this, "UPDATE KWT_MESSAGE SET read_status = ? WHERE id = ?", true);
    st.BindInt(1, status);
    st.BindInt(2, messageId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::SetSentStatus(int64_t messageId, int status)
{
    CStatement st(*this, "UPDATE KWT_MESSAGE SET send_status = ? WHERE id = ?", true);
    st.BindInt(1, status);
    st.BindInt(2, messageId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::SetMessageContent(int64_t messageId, const char* content)
{
    CStatement st(*this, "UPDATE KWT_MESSAGE SET content = ? WHERE id = ?", true);
    st.BindText(1, content);
    st.BindInt(2, messageId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::DeleteMessages(const int64_t* messageIds, int count)
{
    if (!messageIds || count < 1)
        return 0;
    CStatement st(*this, "DELETE FROM KWT_MESSAGE WHERE id IN (" + Placeholders(count) + ")", true);
    for (int i = 0; i < count; ++i)
        st.BindInt(i + 1, messageIds[i]);
    return st.Run() ? 1 : 0;
}

int CMessageStore::ClearMessages(const char* targetId, int32_t type)
{
    CStatement st(*this, "DELETE FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ?", true);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    return st.Run() ? 1 : 0;
}

void CMessageStore::FailSendingMessages()
{
    Lock guard(*this, true);
    FailSendingMessagesLocked();
}

void CMessageStore::FailSendingMessagesLocked()
{
    CStatement st(*this, "UPDATE KWT_MESSAGE SET send_status = 20 WHERE send_status = 10", false);
    st.Run();
}

// ---------------------------------------------------------------------------------
// Conversations

namespace {

// One conversation while a list is being built.
struct ConversationEntry {
    CConversationRecord record;
    bool hasMessage = false;
};

std::string EntryKey(std::string_view targetId, int32_t type)
{
    std::string key(targetId);
    key += static_cast<char>(type);
    return key;
}

}  // namespace

int CMessageStore::FillConversationsLocked(const std::string& rowFilter, const std::vector<std::string>& rowArgs,
                                           const int32_t* types, int count, bool single,
                                           std::vector<CConversationRecord>* out)
{
    // rowFilter selects the conversation rows: either "category_id IN (...)" over
    // `types`, or "target_id = ? AND category_id = ?" with rowArgs and types[0].
    std::map<std::string, ConversationEntry> entries;
    int64_t now = NowMs();
    {
        CStatement rows(*this,
                        "SELECT target_id, conversation_title, draft_message, category_id, is_top, last_time, "
                        "extra_column1 FROM KWT_CONVERSATION WHERE " + rowFilter,
                        false);
        int next = 1;
        for (const auto& arg : rowArgs)
            rows.BindString(next++, arg);
        for (int i = 0; i < count; ++i)
            rows.BindInt(next++, types[i]);
        while (rows.Step() == SQLITE_ROW) {
            ConversationEntry entry;
            CConversationRecord& r = entry.record;
            r.targetId.Assign(rows.ColumnText(0));
            r.title.Assign(rows.ColumnText(1));
            r.draft.Assign(rows.ColumnText(2));
            r.conversationType = static_cast<int32_t>(rows.ColumnInt(3));
            r.isTop = rows.ColumnIsNull(4) ? 0 : static_cast<int32_t>(rows.ColumnInt(4));
            r.lastTime = rows.ColumnIsNull(5) ? now : rows.ColumnInt(5);
            r.refusalStatus = static_cast<int32_t>(rows.ColumnInt(6));
            entries.emplace(EntryKey(r.targetId.View(), r.conversationType), std::move(entry));
        }
        if (rows.LastResult() != SQLITE_DONE)
            return 0;
    }
    if (entries.empty())
        return 1;

    // The latest message of each conversation (greatest id in the list; greatest send
    // time for a single conversation) and its unread count. SQLite fills the bare
    // columns from the row that holds the maximum.
    {
        // A list looks each conversation up on its own (the unread rows through their
        // index, the greatest id through kwt_mi, its sender by key) rather than grouping
        // every message.
        std::string sql =
            single ? "SELECT target_id, category_id, SUM(CASE WHEN extra_column1 = 0 THEN 1 ELSE 0 END), "
                     "MAX(send_time), id, clazz_name, sender_id, message_direction, read_status, send_status, "
                     "receive_time, send_time, extra_column4, extra_column6 FROM KWT_MESSAGE WHERE " +
                         rowFilter + " GROUP BY target_id, category_id"
                   : "SELECT c.target_id, c.category_id, (SELECT COUNT(*) FROM KWT_MESSAGE u WHERE u.target_id = "
                     "c.target_id AND u.category_id = c.category_id AND u.extra_column1 = 0), m.id, m.id, "
                     "m.clazz_name, m.sender_id, m.message_direction, m.read_status, m.send_status, m.receive_time, "
                     "m.send_time, m.extra_column4, m.extra_column6, m.content, s.user_id, s.user_name, s.portrait_url, "
                     "s.user_settings FROM KWT_CONVERSATION c JOIN KWT_MESSAGE m ON m.id = (SELECT MAX(id) FROM "
                     "KWT_MESSAGE l WHERE l.target_id = c.target_id AND l.category_id = c.category_id) LEFT JOIN "
                     "KWT_USER s ON s.user_id = IFNULL(m.sender_id, '') WHERE c.category_id IN (" +
                         Placeholders(count) + ")";
        CStatement summary(*this, sql, false);
        int next = 1;
        for (const auto& arg : rowArgs)
            summary.BindString(next++, arg);
        for (int i = 0; i < count; ++i)
            summary.BindInt(next++, types[i]);
        while (summary.Step() == SQLITE_ROW) {
            auto it = entries.find(EntryKey(summary.ColumnText(0), static_cast<int32_t>(summary.ColumnInt(1))));
            if (it == entries.end())
                continue;
            ConversationEntry& entry = it->second;
            CConversationRecord& r = entry.record;
            CMessageRecord& m = r.latestMessage;
            entry.hasMessage = true;
            r.unreadCount = static_cast<int32_t>(summary.ColumnInt(2));
            m.targetId = r.targetId;
            m.conversationType = r.conversationType;
            m.messageId = summary.ColumnInt(4);
            m.objectName.Assign(summary.ColumnText(5));
            m.senderId.Assign(summary.ColumnText(6));
            m.direction = summary.ColumnInt(7) != 0;
            m.readStatus = summary.ColumnIsNull(8) ? 1 : static_cast<int32_t>(summary.ColumnInt(8));
            m.sendStatus = summary.ColumnIsNull(9) ? 30 : static_cast<int32_t>(summary.ColumnInt(9));
            m.receiveTime = summary.ColumnInt(10);
            m.sendTime = summary.ColumnInt(11);
            m.pushText.Assign(summary.ColumnText(12));
            r.senderId = m.senderId;
            if (!single) {
                m.content.Assign(CutAfterLastBrace(summary.ColumnText(14)));
                if (!summary.ColumnIsNull(15)) {
                    r.senderName.Assign(summary.ColumnText(16));
                    r.senderPortrait.Assign(summary.ColumnText(17));
                    r.senderSettings.Assign(CutAfterLastBrace(summary.ColumnText(18)));
                }
            }
        }
        if (summary.LastResult() != SQLITE_DONE)
            return 0;
    }

    // Sender names, portraits and settings in one query.
    std::set<std::string> senders;
    std::set<std::string> privateTargets;
    std::set<std::string> groupTargets;
    std::vector<int64_t> messageIds;
    for (auto& [key, entry] : entries) {
        const CConversationRecord& r = entry.record;
        // A list read the latest message's content and its sender above.
        if (entry.hasMessage && single) {
            senders.insert(r.senderId.ToString());
            messageIds.push_back(r.latestMessage.messageId);
        }
        if (r.conversationType == 1)
            privateTargets.insert(r.targetId.ToString());
        else if (r.conversationType == 2 || r.conversationType == 3)
            groupTargets.insert(r.targetId.ToString());
    }
    if (!senders.empty()) {
        CStatement users(*this,
                         "SELECT user_id, user_name, portrait_url, user_settings FROM KWT_USER WHERE user_id IN (" +
                             Placeholders(senders.size()) + ")",
                         false);
        int next = 1;
        for (const auto& id : senders)
            users.BindString(next++, id);
        std::multimap<std::string_view, CConversationRecord*> bySender;
        for (auto& [key, entry] : entries)
            if (entry.hasMessage)
                bySender.emplace(entry.record.senderId.View(), &entry.record);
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
    // Push-block state: 100 blocked; 1 (not blocked) and 0 (never set) show as 0.
    auto shown = [](int64_t value) { return value == 1 ? 0 : static_cast<int32_t>(value); };
    if (!privateTargets.empty()) {
        CStatement block(*this,
                         "SELECT user_id, block_push FROM KWT_USER WHERE user_id IN (" +
                             Placeholders(privateTargets.size()) + ")",
                         false);
        int next = 1;
        for (const auto& id : privateTargets)
            block.BindString(next++, id);
        // A user's state goes to every entry with that target id.
        std::multimap<std::string_view, CConversationRecord*> byTarget;
        for (auto& [key, entry] : entries)
            byTarget.emplace(entry.record.targetId.View(), &entry.record);
        while (block.Step() == SQLITE_ROW) {
            auto [first, last] = byTarget.equal_range(block.ColumnText(0));
            for (auto it = first; it != last; ++it)
                it->second->notificationStatus = shown(block.ColumnInt(1));
        }
    }
    if (!groupTargets.empty()) {
        CStatement block(*this,
                         "SELECT group_id, category_id, block_push FROM KWT_GROUP WHERE group_id IN (" +
                             Placeholders(groupTargets.size()) + ")",
                         false);
        int next = 1;
        for (const auto& id : groupTargets)
            block.BindString(next++, id);
        while (block.Step() == SQLITE_ROW) {
            auto it = entries.find(EntryKey(block.ColumnText(0), static_cast<int32_t>(block.ColumnInt(1))));
            if (it != entries.end())
                it->second.record.notificationStatus = shown(block.ColumnInt(2));
        }
    }
    // The content of a single conversation's latest message.
    if (!messageIds.empty()) {
        std::unordered_map<int64_t, ConversationEntry*> byId;
        for (auto& [key, entry] : entries)
            if (entry.hasMessage)
                byId[entry.record.latestMessage.messageId] = &entry;
        CStatement contents(*this,
                            "SELECT id, content FROM KWT_MESSAGE WHERE id IN (" + Placeholders(messageIds.size()) + ")",
                            false);
        for (size_t i = 0; i < messageIds.size(); ++i)
            contents.BindInt(static_cast<int>(i + 1), messageIds[i]);
        while (contents.Step() == SQLITE_ROW) {
            auto it = byId.find(contents.ColumnInt(0));
            if (it != byId.end())
                it->second->record.latestMessage.content.Assign(CutAfterLastBrace(contents.ColumnText(1)));
        }
    }

    std::vector<ConversationEntry*> ordered;
    for (auto& [key, entry] : entries) {
        CConversationRecord& r = entry.record;
        if (!single && r.conversationType == 3 && r.targetId.View() == kGroupListTargetId)
            continue;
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
    for (ConversationEntry* entry : ordered)
        out->push_back(std::move(entry->record));
    return 1;
}

int CMessageStore::GetConversationList(const int32_t* types, int count, CConversationRecord** records,
                                       int* recordCount)
{
    if (!types || count < 1 || !records || !recordCount)
        return 0;
    Lock guard(*this, true);
    if (!db_)
        return 0;
    std::vector<CConversationRecord> list;
    if (!FillConversationsLocked("category_id IN (" + Placeholders(count) + ")", {}, types, count, false, &list))
        return 0;
    if (list.empty())
        return 0;
    *recordCount += static_cast<int>(list.size());
    *records = HandOut(list);
    return 1;
}

int CMessageStore::GetConversation(const char* targetId, int32_t type, CConversationRecord* record)
{
    if (!targetId || !record)
        return 0;
    Lock guard(*this, true);
    if (!db_)
        return 0;
    std::vector<CConversationRecord> list;
    if (!FillConversationsLocked("target_id = ? AND category_id = ?", {targetId}, &type, 1, true, &list) ||
        list.empty())
        return 0;
    *record = std::move(list.front());
    return 1;
}

int CMessageStore::RemoveConversation(const char* targetId, int32_t type, int lock)
{
    Lock guard(*this, lock != 0);
    CStatement remove(*this, "DELETE FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?", false);
    remove.BindText(1, targetId);
    remove.BindInt(2, type);
    bool first = remove.Run();
    CStatement read(*this,
                    "UPDATE KWT_MESSAGE SET extra_column1 = 1, read_status = 1 WHERE target_id = ? AND category_id = ? "
                    "AND read_status = 0",
                    false);
    read.BindText(1, targetId);
    read.BindInt(2, type);
    bool second = read.Run();
    return first && second ? 1 : 0;
}

void CMessageStore::DeleteConversationAll(const char* targetId, int32_t type, int lock)
{
    Lock guard(*this, lock != 0);
    for (const char* sql : {"DELETE FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?",
                            "DELETE FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ?",
                            "DELETE FROM KWT_USER WHERE user_id = ? AND category_id = ?"}) {
        CStatement st(*this, sql, false);
        st.BindText(1, targetId);
        st.BindInt(2, type);
        st.Run();
    }
}

int CMessageStore::ClearConversations(const int32_t* types, int count, int lock)
{
    if (!types || count < 1)
        return 0;
    Lock guard(*this, lock != 0);
    std::string list = Placeholders(count);
    {
        CStatement rows(*this, "DELETE FROM KWT_CONVERSATION WHERE category_id IN (" + list + ")", false);
        for (int i = 0; i < count; ++i)
            rows.BindInt(i + 1, types[i]);
        if (!rows.Run())
            return 0;
    }
    CStatement messages(*this, "DELETE FROM KWT_MESSAGE WHERE category_id IN (" + list + ")", false);
    for (int i = 0; i < count; ++i)
        messages.BindInt(i + 1, types[i]);
    return messages.Run() ? 1 : 0;
}

int CMessageStore::ClearUnreadStatus(const char* targetId, int32_t type)
{
    Lock guard(*this, true);
    {
        CStatement others(*this,
                          "UPDATE KWT_MESSAGE SET extra_column1 = 1 WHERE target_id = ? AND category_id = ? "
                          "AND read_status > 1",
                          false);
        others.BindText(1, targetId);
        others.BindInt(2, type);
        others.Run();
    }
    CStatement unread(*this,
                      "UPDATE KWT_MESSAGE SET extra_column1 = 1, read_status = 1 WHERE target_id = ? AND category_id = ? "
                      "AND read_status = 0",
                      false);
    unread.BindText(1, targetId);
    unread.BindInt(2, type);
    return unread.Run() ? 1 : 0;
}

int CMessageStore::SetConversationTop(const char* targetId, int32_t type, int top)
{
    if (top) {
        int64_t now = NowMs();
        CStatement st(*this,
                      "UPDATE KWT_CONVERSATION SET is_top = 1, last_time = ?, top_time = ? WHERE target_id = ? "
                      "AND category_id = ?",
                      true);
        st.BindInt(1, now);
        st.BindInt(2, now);
        st.BindText(3, targetId);
        st.BindInt(4, type);
        return st.Run() ? 1 : 0;
    }
    CStatement st(*this, "UPDATE KWT_CONVERSATION SET is_top = 0 WHERE target_id = ? AND category_id = ?", true);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    return st.Run() ? 1 : 0;
}

int CMessageStore::GetDraft(const char* targetId, int32_t type, CDataBuffer* draft)
{
    CStatement st(*this, "SELECT draft_message FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?", true);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    if (st.Step() != SQLITE_ROW)
        return 0;
    if (draft)
        draft->Assign(st.ColumnText(0));
    return 1;
}

int CMessageStore::SaveDraft(const char* targetId, int32_t type, const char* text)
{
    CStatement st(*this, "UPDATE KWT_CONVERSATION SET draft_message = ? WHERE target_id = ? AND category_id = ?", true);
    st.BindText(1, text);
    st.BindText(2, targetId);
    st.BindInt(3, type);
    return st.Run() ? 1 : 0;
}

int CMessageStore::GetTotalUnreadCount()
{
    // Every unread row less those of chat rooms and customer service (and rows without
    // a type, which "NOT IN (4, 5)" never counts): a walk of the unread index alone and
    // two seeks, where checking each row's type costs three times as much.
    CStatement st(*this,
                  "SELECT (SELECT COUNT(*) FROM KWT_MESSAGE WHERE extra_column1 = 0) - (SELECT COUNT(*) FROM "
                  "KWT_MESSAGE WHERE extra_column1 = 0 AND category_id IN (4, 5)) - (SELECT COUNT(*) FROM "
                  "KWT_MESSAGE WHERE extra_column1 = 0 AND category_id IS NULL)",
                  true);
    return st.Step() == SQLITE_ROW ? static_cast<int>(st.ColumnInt(0)) : 0;
}

int CMessageStore::GetUnreadCount(const char* targetId, int32_t type)
{
    CStatement st(*this,
                  "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ? AND extra_column1 = 0", true);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    return st.Step() == SQLITE_ROW ? static_cast<int>(st.ColumnInt(0)) : 0;
}

int CMessageStore::GetUnreadCountByTypes(const int32_t* types, int count)
{
    if (!types || count < 1)
        return 0;
    CStatement st(*this,
                  "SELECT COUNT(*) FROM KWT_MESSAGE WHERE extra_column1 = 0 AND category_id IN (" + Placeholders(count) +
                      ")",
                  true);
    for (int i = 0; i < count; ++i)
        st.BindInt(i + 1, types[i]);
    return st.Step() == SQLITE_ROW ? static_cast<int>(st.ColumnInt(0)) : 0;
}

int CMessageStore::SetConversationFlag(const char* targetId, int32_t type, int value, int lock)
{
    Lock guard(*this, lock != 0);
    if (!ConversationExists(targetId, type, 0))
        return 0;
    CStatement st(*this, "UPDATE KWT_CONVERSATION SET extra_column1 = ? WHERE target_id = ? AND category_id = ?", false);
    st.BindInt(1, value);
    st.BindText(2, targetId);
    st.BindInt(3, type);
    return st.Run() ? 1 : 0;
}

int CMessageStore::SaveReadReceipt(const char* targetId, int32_t type, int64_t time, const char* pendingFlag)
{
    CStatement st(*this,
                  "UPDATE KWT_CONVERSATION SET extra_column2 = ?, extra_column4 = ? WHERE target_id = ? "
                  "AND category_id = ?",
                  true);
    st.BindInt(1, time);
    st.BindText(2, pendingFlag);
    st.BindText(3, targetId);
    st.BindInt(4, type);
    return st.Run() ? 1 : 0;
}

int CMessageStore::GetPendingReceipts(CReceiptRecord** records, int* recordCount)
{
    if (!records || !recordCount)
        return 0;
    *records = nullptr;
    *recordCount = 0;
    std::vector<CReceiptRecord> rows;
    {
        CStatement st(*this,
                      "SELECT target_id, category_id, extra_column2 FROM KWT_CONVERSATION WHERE extra_column4 = '1'", true);
        while (st.Step() == SQLITE_ROW) {
            CReceiptRecord& r = rows.emplace_back();
            r.targetId.Assign(st.ColumnText(0));
            r.conversationType = static_cast<int32_t>(st.ColumnInt(1));
            r.receiptTime = st.ColumnInt(2);
        }
        if (st.LastResult() != SQLITE_DONE)
            return 0;
    }
    *recordCount = static_cast<int>(rows.size());
    *records = HandOut(rows);
    return 1;
}

int CMessageStore::MarkReceiptRead(const char* targetId, int32_t type, int64_t sendTime)
{
    CStatement st(*this,
                  "UPDATE KWT_MESSAGE SET send_status = 50 WHERE target_id = ? AND category_id = ? AND send_status = 30 "
                  "AND send_time <= ?",
                  true);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    st.BindInt(3, sendTime);
    return st.Run() ? 1 : 0;
}

int CMessageStore::ConversationExists(const char* targetId, int32_t type, int lock)
{
    CStatement st(*this, "SELECT 1 FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?", lock != 0);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

int CMessageStore::CreateConversation(const char* targetId, int32_t type, int lock)
{
    if (!targetId)
        return 0;
    Lock guard(*this, lock != 0);
    if (ConversationExists(targetId, type, 0))
        return 0;
    CStatement st(*this, "INSERT INTO KWT_CONVERSATION (target_id, category_id, last_time) VALUES (?, ?, ?)", false);
    st.BindText(1, targetId);
    st.BindInt(2, type);
    st.BindInt(3, NowMs());
    return st.Run() ? 1 : 0;
}

int CMessageStore::SetConversationTitle(const char* targetId, int32_t type, const char* title, int lock)
{
    Lock guard(*this, lock != 0);
    if (ConversationExists(targetId, type, 0)) {
        CStatement st(*this,
                      "UPDATE KWT_CONVERSATION SET conversation_title = ? WHERE target_id = ? AND category_id = ?", false);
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
// Groups and discussions

int CMessageStore::GroupExists(const char* id, int32_t type, int lock)
{
    CStatement st(*this, "SELECT 1 FROM KWT_GROUP WHERE group_id = ? AND category_id = ?", lock != 0);
    st.BindText(1, id);
    st.BindInt(2, type);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

int CMessageStore::SaveGroupName(const char* id, int32_t type, const char* name, int lock)
{
    Lock guard(*this, lock != 0);
    return SaveGroupNameLocked(id, type, name);
}

int CMessageStore::SaveGroupNameLocked(const char* id, int32_t type, const char* name)
{
    if (!id)
        return 0;
    const char* storedName = name ? name : "";
    int result;
    if (GroupExists(id, type, 0)) {
        CStatement st(*this, "UPDATE KWT_GROUP SET group_name = ? WHERE group_id = ? AND category_id = ?", false);
        st.BindText(1, storedName);
        st.BindText(2, id);
        st.BindInt(3, type);
        result = st.Run() ? 1 : 0;
    } else {
        CStatement st(*this,
                      "INSERT INTO KWT_GROUP (group_name, group_id, category_id, create_time) VALUES (?, ?, ?, ?)",
                      false);
        st.BindText(1, storedName);
        st.BindText(2, id);
        st.BindInt(3, type);
        st.BindInt(4, NowMs());
        result = st.Run() ? 1 : 0;
    }
    SetConversationTitle(id, type, storedName, 0);
    return result;
}

int CMessageStore::DeleteGroup(const char* id, int32_t type)
{
    mutex_.AssertHeld("DeleteGroup");
    return DeleteGroupLocked(id, type);
}

int CMessageStore::DeleteGroupLocked(const char* id, int32_t type)
{
    if (!id)
        return 0;
    if (!GroupExists(id, type, 0))
        return 1;
    CStatement st(*this, "DELETE FROM KWT_GROUP WHERE group_id = ? AND category_id = ?", false);
    st.BindText(1, id);
    st.BindInt(2, type);
    int result = st.Run() ? 1 : 0;
    RemoveConversation(id, type, 0);
    return result;
}

int CMessageStore::SyncGroups(const CGroupRecord* groups, int count)
{
    Lock guard(*this, true);
    if (!db_)
        return 0;
    std::vector<std::string> stored;
    {
        CStatement st(*this, "SELECT group_id FROM KWT_GROUP", false);
        while (st.Step() == SQLITE_ROW)
            stored.emplace_back(st.ColumnText(0));
    }
    std::set<std::string> given;
    for (int i = 0; groups && i < count; ++i)
        given.insert(groups[i].groupId);
    for (const auto& id : stored)
        if (!given.count(id))
            DeleteGroupLocked(id.c_str(), 3);
    int result = 1;
    for (int i = 0; groups && i < count; ++i)
        result = SaveGroupNameLocked(groups[i].groupId, 3, groups[i].groupName);
    return result;
}

int CMessageStore::SaveGroups(const CGroupRecord* groups, int count)
{
    Lock guard(*this, true);
    int result = 1;
    for (int i = 0; groups && i < count; ++i)
        result = SaveGroupNameLocked(groups[i].groupId, 3, groups[i].groupName);
    return result;
}

int CMessageStore::DeleteGroups(const CGroupRecord* groups, int count)
{
    Lock guard(*this, true);
    for (int i = 0; groups && i < count; ++i)
        DeleteGroupLocked(groups[i].groupId, 3);
    return 1;
}

int CMessageStore::SaveDiscussion(const char* id, const CDiscussionRecord& record, int memberCount)
{
    if (!id)
        return 0;
    Lock guard(*this, true);
    int result;
    if (GroupExists(id, 2, 0)) {
        CStatement st(*this,
                      "UPDATE KWT_GROUP SET group_name = ?, admin_id = ?, member_ids = ?, invite_status = ?, "
                      "member_count = ? WHERE group_id = ? AND category_id = 2",
                      false);
        st.BindText(1, record.name.GetData());
        st.BindText(2, record.adminId.GetData());
        st.BindText(3, record.memberIds.GetData());
        st.BindInt(4, record.inviteStatus);
        st.BindInt(5, memberCount);
        st.BindText(6, id);
        result = st.Run() ? 1 : 0;
    } else {
        CStatement st(*this,
                      "INSERT INTO KWT_GROUP (group_name, admin_id, member_ids, invite_status, member_count, group_id, "
                      "create_time, category_id) VALUES (?, ?, ?, ?, ?, ?, ?, 2)",
                      false);
        st.BindText(1, record.name.GetData());
        st.BindText(2, record.adminId.GetData());
        st.BindText(3, record.memberIds.GetData());
        st.BindInt(4, record.inviteStatus);
        st.BindInt(5, memberCount);
        st.BindText(6, id);
        st.BindInt(7, NowMs());
        result = st.Run() ? 1 : 0;
    }
    SetConversationTitle(id, 2, record.name.GetData(), 0);
    return result;
}

int CMessageStore::GetDiscussion(const char* id, CDiscussionRecord* record)
{
    if (!id || !record)
        return 0;
    CStatement st(*this,
                  "SELECT group_name, member_ids, admin_id, category_id, invite_status, block_push FROM KWT_GROUP "
                  "WHERE group_id = ? AND category_id = 2",
                  true);
    st.BindText(1, id);
    if (st.Step() != SQLITE_ROW)
        return 0;
    record->discussionId.Assign(id);
    record->name.Assign(st.ColumnText(0));
    record->memberIds.Assign(st.ColumnText(1));
    record->adminId.Assign(st.ColumnText(2));
    record->conversationType = static_cast<int32_t>(st.ColumnInt(3));
    record->inviteStatus = static_cast<int32_t>(st.ColumnInt(4));
    record->blockPush = static_cast<int32_t>(st.ColumnInt(5));
    return 1;
}

int CMessageStore::SetInviteStatus(const char* id, int status)
{
    if (!id)
        return 0;
    Lock guard(*this, true);
    if (GroupExists(id, 2, 0)) {
        CStatement st(*this, "UPDATE KWT_GROUP SET invite_status = ? WHERE group_id = ? AND category_id = 2", false);
        st.BindInt(1, status);
        st.BindText(2, id);
        return st.Run() ? 1 : 0;
    }
    CStatement st(*this, "INSERT INTO KWT_GROUP (invite_status, group_id, category_id) VALUES (?, ?, 2)", false);
    st.BindInt(1, status);
    st.BindText(2, id);
    return st.Run() ? 1 : 0;
}

std::vector<std::string> CMessageStore::GetMemberIds(const char* id, int32_t type, int lock)
{
    CStatement st(*this, "SELECT member_ids FROM KWT_GROUP WHERE group_id = ? AND category_id = ?", lock != 0);
    st.BindText(1, id);
    st.BindInt(2, type);
    if (st.Step() != SQLITE_ROW)
        return {};
    return SplitLines(st.ColumnText(0));
}

int CMessageStore::AddMembers(const char* discussionId, const std::vector<std::string>& ids)
{
    if (!discussionId)
        return 0;
    Lock guard(*this, true);
    std::vector<std::string> members = GetMemberIds(discussionId, 2, 0);
    for (const auto& id : ids)
        if (std::find(members.begin(), members.end(), id) == members.end())
            members.push_back(id);
    CStatement st(*this,
                  "UPDATE KWT_GROUP SET member_ids = ?, member_count = ? WHERE group_id = ? AND category_id = 2", false);
    st.BindString(1, JoinLines(members));
    st.BindInt(2, static_cast<int64_t>(members.size()));
    st.BindText(3, discussionId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::RemoveMembers(const char* discussionId, const std::vector<std::string>& ids)
{
    if (!discussionId)
        return 0;
    Lock guard(*this, true);
    std::vector<std::string> stored = GetMemberIds(discussionId, 2, 0);
    std::set<std::string> members(stored.begin(), stored.end());
    for (const auto& id : ids)
        members.erase(id);
    CStatement st(*this,
                  "UPDATE KWT_GROUP SET member_ids = ?, member_count = ? WHERE group_id = ? AND category_id = 2", false);
    st.BindString(1, JoinLines(std::vector<std::string>(members.begin(), members.end())));
    st.BindInt(2, static_cast<int64_t>(members.size()));
    st.BindText(3, discussionId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::RenameGroup(const char* discussionId, const char* name)
{
    if (!discussionId)
        return 0;
    Lock guard(*this, true);
    {
        CStatement st(*this, "UPDATE KWT_GROUP SET group_name = ? WHERE group_id = ? AND category_id = 2", false);
        st.BindText(1, name);
        st.BindText(2, discussionId);
        if (!st.Run())
            return 0;
    }
    SetConversationTitle(discussionId, 2, name, 0);
    return 1;
}

int CMessageStore::GetBlockPush(const char* id, int32_t type, int* value)
{
    const char* sql = BlockPushInUserTable(type)
                          ? "SELECT block_push FROM KWT_USER WHERE user_id = ? AND category_id = ?"
                          : "SELECT block_push FROM KWT_GROUP WHERE group_id = ? AND category_id = ?";
    CStatement st(*this, sql, true);
    st.BindText(1, id);
    st.BindInt(2, type);
    if (st.Step() != SQLITE_ROW)
        return 0;
    int stored = static_cast<int>(st.ColumnInt(0));
    if (value)
        *value = stored == 1 ? 0 : stored;
    return 1;
}

int CMessageStore::SetBlockPush(const char* id, int32_t type, int value)
{
    if (!id)
        return 0;
    bool users = BlockPushInUserTable(type);
    Lock guard(*this, true);
    bool exists = users ? UserExists(id, type, 0) : GroupExists(id, type, 0);
    if (exists) {
        CStatement st(*this,
                      users ? "UPDATE KWT_USER SET block_push = ? WHERE user_id = ? AND category_id = ?"
                            : "UPDATE KWT_GROUP SET block_push = ? WHERE group_id = ? AND category_id = ?",
                      false);
        st.BindInt(1, value);
        st.BindText(2, id);
        st.BindInt(3, type);
        return st.Run() ? 1 : 0;
    }
    CStatement st(*this,
                  users ? "INSERT INTO KWT_USER (block_push, user_id, category_id) VALUES (?, ?, ?)"
                        : "INSERT INTO KWT_GROUP (block_push, group_id, category_id) VALUES (?, ?, ?)",
                  false);
    st.BindInt(1, value);
    st.BindText(2, id);
    st.BindInt(3, type);
    return st.Run() ? 1 : 0;
}

// ---------------------------------------------------------------------------------
// Users and public services

int CMessageStore::UserExists(const char* id, int32_t type, int lock)
{
    if (type == 0) {
        CStatement st(*this, "SELECT 1 FROM KWT_USER WHERE user_id = ?", lock != 0);
        st.BindText(1, id);
        return st.Step() == SQLITE_ROW ? 1 : 0;
    }
    CStatement st(*this, "SELECT 1 FROM KWT_USER WHERE user_id = ? AND category_id = ?", lock != 0);
    st.BindText(1, id);
    st.BindInt(2, type);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

int CMessageStore::SaveUserInfo(const char* userId, int32_t type, const CProfileRecord& profile)
{
    if (!userId)
        return 0;
    Lock guard(*this, true);
    int result;
    if (UserExists(userId, 0, 0)) {
        CStatement st(*this, "UPDATE KWT_USER SET user_name = ?, portrait_url = ? WHERE user_id = ? AND category_id = ?",
                      false);
        st.BindText(1, profile.name.GetData());
        st.BindText(2, profile.portrait.GetData());
        st.BindText(3, userId);
        st.BindInt(4, type);
        result = st.Run() ? 1 : 0;
    } else {
        CStatement st(*this,
                      "INSERT INTO KWT_USER (user_name, portrait_url, user_id, category_id) VALUES (?, ?, ?, ?)", false);
        st.BindText(1, profile.name.GetData());
        st.BindText(2, profile.portrait.GetData());
        st.BindText(3, userId);
        st.BindInt(4, type);
        result = st.Run() ? 1 : 0;
    }
    if (ConversationExists(userId, 1, 0)) {
        CStatement st(*this,
                      "UPDATE KWT_CONVERSATION SET conversation_title = ? WHERE target_id = ? AND category_id = 1", false);
        st.BindString(1, profile.name.View());
        st.BindText(2, userId);
        st.Run();
    }
    return result;
}

int CMessageStore::GetUserProfile(const char* id, int32_t type, CProfileRecord* profile)
{
    if (!profile)
        return 0;
    CStatement st(*this,
                  "SELECT user_name, portrait_url, block_push, user_settings, remark_name, update_time FROM KWT_USER "
                  "WHERE user_id = ? AND category_id = ?",
                  true);
    st.BindText(1, id);
    st.BindInt(2, type);
    int rc = st.Step();
    if (rc == SQLITE_ROW) {
        profile->id.Assign(id);
        profile->conversationType = type;
        profile->name.Assign(st.ColumnText(0));
        profile->portrait.Assign(st.ColumnText(1));
        profile->blockPush = static_cast<int32_t>(st.ColumnInt(2));
        profile->content.Assign(st.ColumnText(3));
        return 1;
    }
    return rc == SQLITE_DONE ? 1 : 0;
}

int CMessageStore::GetPublicServiceList(CUserRecord** records, int* recordCount)
{
    if (!records || !recordCount)
        return 0;
    *records = nullptr;
    *recordCount = 0;
    std::vector<CUserRecord> rows;
    {
        CStatement st(*this,
                      "SELECT DISTINCT user_id, category_id, user_name, portrait_url, user_settings FROM KWT_USER "
                      "WHERE category_id IN (7, 8)",
                      true);
        while (st.Step() == SQLITE_ROW) {
            CUserRecord& r = rows.emplace_back();
            r.id.Assign(st.ColumnText(0));
            r.conversationType = static_cast<int32_t>(st.ColumnInt(1));
            r.name.Assign(st.ColumnText(2));
            r.portrait.Assign(st.ColumnText(3));
            r.content.Assign(st.ColumnText(4));
        }
        if (st.LastResult() != SQLITE_DONE)
            return 0;
    }
    *recordCount = static_cast<int>(rows.size());
    *records = HandOut(rows);
    return 1;
}

int CMessageStore::SavePublicService(const char* id, int32_t type, int64_t updateTime, const char* portrait,
                                     const char* name, const char* content)
{
    if (!id)
        return 0;
    Lock guard(*this, true);
    bool exists = UserExists(id, type, 0);
    CStatement st(*this,
                  exists ? "UPDATE KWT_USER SET update_time = ?, user_settings = ?, portrait_url = ?, user_name = ? "
                           "WHERE user_id = ? AND category_id = ?"
                         : "INSERT INTO KWT_USER (update_time, user_settings, portrait_url, user_name, user_id, "
                           "category_id) VALUES (?, ?, ?, ?, ?, ?)",
                  false);
    st.BindInt(1, updateTime);
    st.BindText(2, content);
    st.BindText(3, portrait);
    st.BindText(4, name);
    st.BindText(5, id);
    st.BindInt(6, type);
    return st.Run() ? 1 : 0;
}

int CMessageStore::GetPublicServiceStamps(std::string* digest, int64_t* latestUpdateTime)
{
    std::vector<std::string> ids;
    int64_t latest = 0;
    {
        CStatement st(*this, "SELECT user_id, update_time FROM KWT_USER WHERE category_id IN (7, 8)", true);
        while (st.Step() == SQLITE_ROW) {
            ids.emplace_back(st.ColumnText(0));
            latest = std::max(latest, st.ColumnInt(1));
        }
        if (st.LastResult() != SQLITE_DONE)
            return 0;
    }
    if (latestUpdateTime)
        *latestUpdateTime = latest;
    if (!ids.empty() && digest) {
        std::sort(ids.begin(), ids.end());
        std::string joined;
        for (const auto& id : ids)
            joined += id;
        *digest = Kestwin::Md5Hex(joined);
    }
    return 1;
}

void CMessageStore::ClearPublicServices()
{
    CStatement st(*this, "DELETE FROM KWT_USER WHERE category_id IN (7, 8)", true);
    st.Run();
}

void CMessageStore::PurgePublicServiceConversations()
{
    Lock guard(*this, true);
    CStatement rows(*this,
                    "DELETE FROM KWT_CONVERSATION WHERE category_id IN (7, 8) AND NOT EXISTS (SELECT 1 FROM KWT_USER u "
                    "WHERE u.user_id = KWT_CONVERSATION.target_id AND u.category_id = KWT_CONVERSATION.category_id)",
                    false);
    rows.Run();
    CStatement messages(*this,
                        "DELETE FROM KWT_MESSAGE WHERE category_id IN (7, 8) AND NOT EXISTS (SELECT 1 FROM KWT_USER u "
                        "WHERE u.user_id = KWT_MESSAGE.target_id AND u.category_id = KWT_MESSAGE.category_id)",
                        false);
    messages.Run();
}

// ---------------------------------------------------------------------------------
// Sync time

int CMessageStore::GetSyncTime(int64_t* time)
{
    Lock guard(*this, true);
    if (!db_) {
        if (time)
            *time = 0;
        return 1;
    }
    CStatement st(*this, "SELECT sync_time FROM KWT_SYNC WHERE user_id = ?", false);
    st.BindString(1, userId_);
    if (st.Step() != SQLITE_ROW)
        return 0;
    if (time)
        *time = st.ColumnInt(0);
    return 1;
}

int CMessageStore::SetSyncTime(int64_t time)
{
    // Read and write under one hold of the mutex: two threads storing sync times can
    // never move it backwards.
    Lock guard(*this, true);
    if (!db_)
        return 0;
    int64_t stored = 0;
    {
        CStatement st(*this, "SELECT sync_time FROM KWT_SYNC WHERE user_id = ?", false);
        st.BindString(1, userId_);
        if (st.Step() == SQLITE_ROW)
            stored = st.ColumnInt(0);
    }
    if (time <= stored)
        return 0;
    CStatement st(*this, "INSERT OR REPLACE INTO KWT_SYNC (user_id, sync_time) VALUES (?, ?)", false);
    st.BindString(1, userId_);
    st.BindInt(2, time);
    return st.Run() ? 1 : 0;
}
